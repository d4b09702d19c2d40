// Reading a localized .strings table: `"key" = "value";` entries with C-style
// escapes (\" \\ \n \t \r \Uxxxx), /* */ and // comments; UTF-8, or UTF-16
// with a byte order mark. A `"key";` entry maps the key to itself.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace macos::cf {

using StringsTable = std::map<std::u16string, std::u16string>;

// Entries up to the first malformed one are kept; later duplicates win.
StringsTable parseStringsText(std::u16string_view text);
// An empty table for a missing or undecodable file.
StringsTable readStringsFile(const std::string& path);

}  // namespace macos::cf
