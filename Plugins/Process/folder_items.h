// Host folder items from File Manager references.
#pragma once

#include "macos/file_manager.h"
#include "qx/plugin_abi.h"

namespace zqv {

// A new folder item for the file or folder, or nil: made from the parent
// folder and the item's name when both can be had, else from an FSSpec.
VELTobjectStruct* VELTFolderItemFromFSRef(const FSRef& reference);

}  // namespace zqv
