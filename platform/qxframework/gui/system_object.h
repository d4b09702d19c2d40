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

  // The text of `key` in the user's language, or `defaultText` when the
  // framework has none. The table name is unused (only one table exists).
  String _GetLocalizedString(const String& key, const String& defaultText, const String& table);
};

// The framework's System object (a new reference).
Ref<System> SystemObject();

// The user's languages, most wanted first, as POSIX programs read them:
// LANGUAGE (a ":"-list; ignored when the locale is C), then LC_ALL,
// LC_MESSAGES, LANG. "ja_JP.UTF-8" gives "ja_JP" and "ja".
std::vector<std::string> userLanguages();

}  // namespace qx
