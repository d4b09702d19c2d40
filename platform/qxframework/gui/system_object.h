// `System`: the framework's system object; here, the localized strings.
#pragma once

#include <string>
#include <vector>

#include "runtime/class_info.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace qx {

class System : public Object {
 public:
  System();
  static const ClassInfo& staticClass();

  // The text of `key` in the user's language from the application bundle's
  // localized strings (the table named, or "Localizable" when it is empty),
  // or `defaultText` when there is none.
  String _GetLocalizedString(const String& key, const String& defaultText, const String& table);
};

// The framework's System object (a new reference).
Ref<System> SystemObject();


}  // namespace qx
