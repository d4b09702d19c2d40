// CFURL: here only file URLs, holding an absolute POSIX path as bytes (Linux
// file names need not be UTF-8) and whether the item is a folder.
#pragma once

#include "macos/cf_string.h"
#include "macos/file_manager.h"

extern "C" {

struct CFURLObject;
using CFURLRef = const CFURLObject*;

using CFURLPathStyle = CFIndex;
inline constexpr CFURLPathStyle kCFURLPOSIXPathStyle = 0;

CFTypeID CFURLGetTypeID(void);
// A relative path is made absolute against the working folder. Null for a
// null or empty path, or one holding a zero byte.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);
// The path as zero-terminated bytes; false when it does not fit in maxBufLen.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);
// The path as text; null when its bytes are not UTF-8 or the style is not POSIX.
CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
// False when the item does not exist.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);

}  // extern "C"
