// File names on Linux are bytes; the framework's strings shown to the user
// must be valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zqv_unixpath {

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD (one per
// maximal ill-formed subpart, as Unicode recommends). Valid text, control
// characters included, comes back unchanged.
std::string RepairUTF8(std::string_view bytes);

}  // namespace zqv_unixpath
