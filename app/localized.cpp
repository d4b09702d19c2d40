#include "app/localized.h"

#include "gui/system_object.h"

namespace Localized {

using namespace qx;

namespace {
// Looked up anew on every call; the default is the English caption.
String lookup(const char* key, const char* defaultText) {
  return SystemObject()->_GetLocalizedString(String(key), String(defaultText), String(""));
}
}  // namespace

String kFile() { return lookup("Localized.kFile", "File"); }
String kHelp() { return lookup("Localized.kHelp", "Help"); }
String kFileClose() { return lookup("Localized.kFileClose", "Close"); }

}  // namespace Localized
