// The text work of the CF plug-in on CoreFoundation strings: UTF-8 in and out,
// normalized copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "macos/cf_ref.h"
#include "macos/cf_string.h"

namespace zqv_cfstring {

// A CFString of the UTF-8 bytes (embedded zeros are text); empty when the
// bytes are not valid UTF-8.
macos::CFRef<CFStringRef> CreateStringFromUTF8(std::string_view bytes);

// The string's text as UTF-8 bytes; empty optional when it cannot be
// converted.
std::optional<std::string> UTF8BytesOf(CFStringRef string);

// CoreFoundation's normalization form numbers: 0 D, 1 KD, 2 C, 3 KC.
bool IsNormalizationForm(std::int32_t form);

// A new mutable copy of the string in that normal form (a valid form).
macos::CFRef<CFMutableStringRef> CreateNormalizedCopy(CFStringRef string, std::int32_t form);

// Whether a CoreFoundation object is a string.
bool IsString(CFTypeRef object);

}  // namespace zqv_cfstring
