// CFString: immutable or mutable Unicode text held as UTF-16 code units.
// Conversions go through ICU and are strict: bytes that are not valid in the
// encoding, or characters the encoding cannot represent, make the call fail
// (null or false) instead of being replaced.
#pragma once

#include "macos/cf_base.h"

extern "C" {

struct CFStringObject;
using CFStringRef = const CFStringObject*;
using CFMutableStringRef = CFStringObject*;

using CFStringEncoding = UInt32;
inline constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr CFStringEncoding kCFStringEncodingUTF16 = 0x100;  // native byte order
inline constexpr CFStringEncoding kCFStringEncodingUnicode = kCFStringEncodingUTF16;
inline constexpr CFStringEncoding kCFStringEncodingWindowsLatin1 = 0x500;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x600;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF32 = 0x0C000100;  // native byte order
inline constexpr CFStringEncoding kCFStringEncodingInvalidId = 0xFFFFFFFFu;

using CFStringCompareFlags = CFOptionFlags;
inline constexpr CFStringCompareFlags kCFCompareCaseInsensitive = 1;

using CFStringNormalizationForm = CFIndex;
inline constexpr CFStringNormalizationForm kCFStringNormalizationFormD = 0;
inline constexpr CFStringNormalizationForm kCFStringNormalizationFormKD = 1;
inline constexpr CFStringNormalizationForm kCFStringNormalizationFormC = 2;
inline constexpr CFStringNormalizationForm kCFStringNormalizationFormKC = 3;

CFTypeID CFStringGetTypeID(void);

// Creation. Every Create/Copy answers a +1 reference, or null on failure
// (a null pointer, an unknown encoding, bytes invalid in the encoding).
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
// Embedded zero bytes are text. For UTF-16/UTF-32 with isExternalRepresentation
// a leading byte order mark is honoured and dropped; otherwise native order.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString);
// maxLength is a hint only (0: no limit); the string grows as needed.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef theString);

// A constant string for keys and literals: interned, never destroyed, and
// CFRetain/CFRelease on it are harmless. Not released by the caller.
CFStringRef CFStringMakeConstantString(const char* utf8);
#define CFSTR(literal) CFStringMakeConstantString("" literal "")

// Access. Lengths and ranges count UTF-16 units. Out-of-range requests write
// nothing (GetCharacters) or answer 0 (GetCharacterAtIndex).
CFIndex CFStringGetLength(CFStringRef theString);
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);
UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx);

// False (and nothing promised in the buffer) when the text plus its zero
// terminator does not fit in bufferSize bytes or cannot be represented.
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Converts the characters of range as far as they fit in maxBufLen bytes
// (buffer null: only measures). A character the encoding cannot represent
// becomes lossByte, or stops the conversion when lossByte is 0. Answers the
// number of UTF-16 units converted; *usedBufLen gets the bytes produced.
// isExternalRepresentation puts a byte order mark before UTF-16/UTF-32 text.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen);
// Bytes needed at most for length UTF-16 units; kCFNotFound for an unknown encoding.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// Mutation: only on strings made by CreateMutable/CreateMutableCopy;
// an immutable string is left unchanged.
void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString);
void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm);

// Options 0: exact UTF-16 code unit comparison. kCFCompareCaseInsensitive:
// comparison after Unicode case folding.
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFStringCompareFlags compareOptions);

}  // extern "C"
