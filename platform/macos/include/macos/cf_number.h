// CFNumber (32-bit and 64-bit integers, doubles) and CFBoolean.
#pragma once

#include "macos/cf_base.h"

extern "C" {

struct CFNumberObject;
using CFNumberRef = const CFNumberObject*;

using CFNumberType = CFIndex;
inline constexpr CFNumberType kCFNumberSInt32Type = 3;
inline constexpr CFNumberType kCFNumberSInt64Type = 4;
inline constexpr CFNumberType kCFNumberDoubleType = 13;

CFTypeID CFNumberGetTypeID(void);
// Null for a null value pointer or a type other than the three above.
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType theType, const void* valuePtr);
// Writes the value converted to theType; false when the conversion loses
// information (or the type is unknown, in which case nothing is written).
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
CFNumberType CFNumberGetType(CFNumberRef number);

struct CFBooleanObject;
using CFBooleanRef = const CFBooleanObject*;
CFTypeID CFBooleanGetTypeID(void);
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
Boolean CFBooleanGetValue(CFBooleanRef boolean);

}  // extern "C"
