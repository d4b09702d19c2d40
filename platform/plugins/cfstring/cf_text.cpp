/*
 * Converts between UTF-8 bytes and CoreFoundation strings, checks normalization form numbers,
 * makes normalized mutable copies and tells strings from other CoreFoundation objects. The
 * plug-in's methods call these helpers and wrap the results in host objects.
 */
#include "cf_text.h"

#include <new>

namespace zqv_cfstring {

// CFStringCreateWithBytes answers null for invalid UTF-8, which leaves the CFRef empty.
macos::CFRef<CFStringRef> CreateStringFromUTF8(std::string_view bytes) {
  return macos::CFRef<CFStringRef>{CFStringCreateWithBytes(kCFAllocatorDefault,
                                                           reinterpret_cast<const UInt8*>(bytes.data()),
                                                           static_cast<CFIndex>(bytes.size()),
                                                           kCFStringEncodingUTF8, false)};
}

std::optional<std::string> UTF8BytesOf(CFStringRef string) {
  const CFIndex length = CFStringGetLength(string);
  const CFRange whole = CFRangeMake(0, length);
  CFIndex needed = 0;
  // This buffer-less pass only measures the output. For example, "é" has length 1 but needs 2
  // bytes, and any character it cannot convert makes the count fall short of length.
  if (CFStringGetBytes(string, whole, kCFStringEncodingUTF8, 0, false, nullptr, 0, &needed) != length)
    return std::nullopt;
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  CFIndex used = 0;
  const CFIndex converted = CFStringGetBytes(string, whole, kCFStringEncodingUTF8, 0, false,
                                             reinterpret_cast<UInt8*>(bytes.data()), needed, &used);
  // The second pass must convert the whole string into exactly the measured bytes; anything less
  // is a failure, not a truncated result.
  if (converted != length || used != needed) return std::nullopt;
  return bytes;
}

bool IsNormalizationForm(std::int32_t form) {
  // This relies on the four forms being contiguous numbers, so 2 (C) passes while 4 or -1 fail.
  return form >= kCFStringNormalizationFormD && form <= kCFStringNormalizationFormKC;
}

macos::CFRef<CFMutableStringRef> CreateNormalizedCopy(CFStringRef string, std::int32_t form) {
  macos::CFRef<CFMutableStringRef> copy{CFStringCreateMutableCopy(kCFAllocatorDefault, 0, string)};
  // GuardHostCall turns this into the host's OutOfMemoryException.
  if (!copy) throw std::bad_alloc();
  CFStringNormalize(copy.get(), form);
  return copy;
}

bool IsString(CFTypeRef object) {
  // The null test comes first so that CFGetTypeID is never given null.
  return object != nullptr && CFGetTypeID(object) == CFStringGetTypeID();
}

}  // namespace zqv_cfstring
