// UnicodeNormalize: NFC, NFKC and the protected NFC that the checker compares.
#pragma once

#include <cstdint>

#include "runtime/string.h"

namespace UnicodeNormalize {

// The characters that NFC changes when they stand alone (Full_Composition_
// Exclusion), as one bracketed class for the regular-expression module.
extern const char* const kProtectedClass;
// The text that, followed by an index and a terminator, stands in for a
// protected character while NFC runs.
extern const char* const kPlaceholder;

qx::String Normalize(const qx::String& s, std::int32_t form);  // 2 NFC, 3 NFKC
qx::String NFC(const qx::String& s);
qx::String NFKC(const qx::String& s);
// NFC that leaves every character of the protected class as it is.
qx::String NFC_Safety(const qx::String& s);

}  // namespace UnicodeNormalize
