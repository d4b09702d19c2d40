// CoreFoundation's object model: every CF object is reference-counted and
// carries a type id, so CFRetain/CFRelease/CFEqual work on any CFTypeRef.
// Counts are atomic; an object is destroyed when its count drops to zero.
// Constant objects (CFSTR strings, kCFBooleanTrue/False) are never destroyed.
#pragma once

#include "macos/mac_types.h"

extern "C" {

using CFTypeRef = const void*;
using CFIndex = long;
using CFTypeID = unsigned long;
using CFHashCode = unsigned long;
using CFOptionFlags = unsigned long;

// Only the default allocator exists; any allocator argument is accepted and ignored.
struct CFAllocatorObject;
using CFAllocatorRef = const CFAllocatorObject*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

inline constexpr CFIndex kCFNotFound = -1;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

using CFComparisonResult = CFIndex;
inline constexpr CFComparisonResult kCFCompareLessThan = -1;
inline constexpr CFComparisonResult kCFCompareEqualTo = 0;
inline constexpr CFComparisonResult kCFCompareGreaterThan = 1;

// Null is tolerated everywhere: CFRetain(null) answers null, CFRelease(null)
// does nothing, CFEqual with a null side is false, CFHash(null) is 0.
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFHashCode CFHash(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);

}  // extern "C"
