// The user's preferred localizations, most preferred first.
#pragma once

#include <string>
#include <vector>

namespace macos::cf {

// As gettext reads them: the locale in force is the first set of LC_ALL,
// LC_MESSAGES and LANG ("ja_JP.UTF-8" gives "ja"); unless it is C or POSIX,
// the languages of LANGUAGE (a colon-separated list) come first, then the
// locale's. Always ends with "en" and "Base". Read afresh on every call.
std::vector<std::string> userLanguages();

}  // namespace macos::cf
