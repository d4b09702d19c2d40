// Localized: the menu captions that follow the user's language.
#pragma once

#include "runtime/string.h"

namespace Localized {

qx::String kFile();
qx::String kHelp();
qx::String kFileClose();

}  // namespace Localized
