/*
 * Provides the framework's System object, which looks up localized strings in the application's
 * main bundle through Core Foundation, converting framework strings to CFString and back.
 */
#include "gui/system_object.h"

#include <string>

#include "macos/cf_bundle.h"
#include "macos/cf_ref.h"
#include "macos/cf_string.h"

#include <cstdlib>
#include <string_view>

namespace qx {

namespace {
// Null when the bytes do not form a CFString, which _GetLocalizedString treats as no lookup.
macos::CFRef<CFStringRef> cfStringOf(const String& s) {
  const std::string utf8 = s.utf8();
  return macos::CFRef<CFStringRef>(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                                           static_cast<CFIndex>(utf8.size()),
                                                           kCFStringEncodingUTF8, false));
}
String stringOf(CFStringRef text) {
  const CFIndex length = CFStringGetLength(text);
  // Copies the UTF-16 units out and converts them to UTF-8.
  std::u16string units(static_cast<std::size_t>(length), u'\0');
  CFStringGetCharacters(text, CFRangeMake(0, length), reinterpret_cast<UniChar*>(units.data()));
  return ConvertEncoding(String::fromUTF16(units), Encodings::UTF8);
}
}  // namespace

const ClassInfo& System::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("System");
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

System::System() : Object(staticClass()) {}

String System::_GetLocalizedString(const String& key, const String& defaultText, const String& table) {
  // The application bundle's Localizable table (or the one named) in the
  // user's languages; the default when no table has the key.
  CFBundleRef bundle = CFBundleGetMainBundle();
  macos::CFRef<CFStringRef> cfKey = cfStringOf(key);
  if (!bundle || !cfKey) return defaultText;
  // LenB counts bytes, so only a zero-length name leaves the table null.
  macos::CFRef<CFStringRef> cfTable = LenB(table) > 0 ? cfStringOf(table) : macos::CFRef<CFStringRef>();
  macos::CFRef<CFStringRef> text(CFBundleCopyLocalizedString(bundle, cfKey.get(), nullptr, cfTable.get()));
  // With no value given, Core Foundation returns the key itself for a missing entry, so an equal
  // result means not found; a translation identical to its key also yields the default.
  if (!text || CFStringCompare(text.get(), cfKey.get(), 0) == kCFCompareEqualTo) return defaultText;
  return stringOf(text.get());
}

Ref<System> SystemObject() { return make<System>(); }

}  // namespace qx
