/*
 * Turns a File Manager reference into a host folder item. The preferred way reads the item's node
 * ID and parent, blanks the parent for a volume's root, then builds the item from parent and name.
 * If any of those catalog calls fails, an FSSpec made from the reference is used instead.
 */
#include "folder_items.h"

#include <cstring>

#include "host_entries.h"

namespace zqv {

VELTobjectStruct* VELTFolderItemFromFSRef(const FSRef& reference) {
  FSCatalogInfo info{};
  FSRef parent{};
  if (FSGetCatalogInfo(&reference, kFSCatInfoNodeID, &info, nullptr, nullptr, &parent) == noErr) {
    // A volume's root folder has no parent folder to name it from.
    if (info.nodeID == fsRtDirID) std::memset(&parent, 0, sizeof parent);
    HFSUniStr255 name{};
    const OSErr nameResult = FSGetCatalogInfo(&reference, kFSCatInfoNone, nullptr, &name, nullptr, nullptr);
    const OSErr parentResult = FSGetCatalogInfo(&parent, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr);
    if (nameResult == noErr && parentResult == noErr) return VELTFolderItemFromParentFSRef(&parent, &name);
  }
  FSSpec spec{};
  if (FSGetCatalogInfo(&reference, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr) return nullptr;
  return VELTFolderItemFromFSSpec(&spec);
}

}  // namespace zqv
