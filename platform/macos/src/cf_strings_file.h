// Reading a localized .strings table: `"key" = "value";` entries with C-style
// escapes (\" \\ \n \t \r \Uxxxx), /* */ and // comments; UTF-8, or UTF-16
// with a byte order mark. A `"key";` entry maps the key to itself.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace macos::cf {

using StringsTable = std::map<std::u16string, std::u16string>;

// Larger strings files are not read.
inline constexpr std::size_t kMaxStringsFileBytes = 1024 * 1024;

// Entries up to the first malformed one are kept; later duplicates win.
StringsTable parseStringsText(std::u16string_view text);
// An empty table for a missing or undecodable file. Anything but a regular
// file of at most kMaxStringsFileBytes is skipped with one line on standard
// error (a missing file silently).
StringsTable readStringsFile(const std::string& path);

}  // namespace macos::cf
