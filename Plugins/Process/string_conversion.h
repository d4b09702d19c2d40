// Conversion between host strings, byte buffers in a text encoding and
// CoreFoundation strings.
#pragma once

#include <cstdint>

#include "macos/cf_string.h"
#include "qx/plugin_abi.h"

namespace zqv {

// A new host string from `length` bytes in `encoding`, or nil. UTF-16 and
// UTF-32 text comes back as UTF-8; MacRoman, Windows Latin-1 and untagged
// bytes that are all ASCII come back tagged ASCII.
VELTstringStruct* VELTBuildUnicodeString(const void* bytes, std::int64_t length, std::uint32_t encoding);

// Fills `data` with the string's bytes in `encoding` (0xFFFF: as stored);
// on true the caller releases them with VELTDisposeStringData.
bool VELTGetStringData(VELTstringStruct* string, std::uint32_t encoding, VELTstringData* data);
void VELTDisposeStringData(VELTstringData* data);

// A CFString that the caller releases, or null; the host string is borrowed.
CFStringRef QXString2CFString(VELTstringStruct* string);
// A new host string in UTF-8, or nil; the CFString is borrowed.
VELTstringStruct* CFString2QXString(CFStringRef string);

// A four-character code as it reads, most significant byte first: tagged
// ASCII, or MacRoman when a byte has its high bit. Always four bytes long.
VELTstringStruct* fourCharCodeString(std::uint32_t code);

}  // namespace zqv
