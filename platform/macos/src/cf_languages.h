// The user's preferred localizations, most preferred first.
#pragma once

#include <string>
#include <vector>

namespace macos::cf {

// From LANGUAGE (a colon-separated list), else the first set of LC_ALL,
// LC_MESSAGES and LANG; "ja_JP.UTF-8" gives "ja"; "C" and "POSIX" give
// nothing. Always ends with "en" and "Base". Read afresh on every call.
std::vector<std::string> userLanguages();

}  // namespace macos::cf
