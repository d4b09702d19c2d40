/*
 * Converts text between host strings, raw bytes in several encodings and CoreFoundation strings.
 * VELTBuildUnicodeString sends UTF-16 and UTF-32 input through a UTF-16 host string, which is then
 * converted to UTF-8. It tags 8-bit text as ASCII when no byte is 0x80 or above. For reading,
 * getStringData uses the host's entry when it resolves and otherwise makes its own malloc'd copy
 * through StringGetCString and LenB. StringBytes remembers which of the two filled it and hands
 * the bytes back to that owner. QXString2CFString chooses between that byte copy and locking the
 * host's string record by the host version.
 */
#include "string_conversion.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "exceptions.h"
#include "host_entries.h"

namespace zqv {

namespace {

// The upper bound on input length, so every accepted length fits the 32-bit count the host builder
// takes.
constexpr std::int64_t kMaxLength = 0x7FFFFFFF;
// Hosts at or above this version are read through getStringData; older ones through their locked
// string record.
constexpr double kCurrentHostVersion = 2012.0;

struct FreeBuffer {
  void operator()(void* buffer) const { std::free(buffer); }
};
template <typename T>
using MallocBuffer = std::unique_ptr<T, FreeBuffer>;

VELTstringStruct* buildTagged(const char* bytes, std::int32_t length, std::uint32_t encoding) {
  // The tag is applied only when the host returned a string.
  VELTstringStruct* string = originalVELTBuildString(bytes, length);
  if (string != nullptr) VELTSetStringEncoding(string, encoding);
  return string;
}

// Native-order UTF-16 bytes to a UTF-8 host string; the UTF-16 string is
// released whatever happens.
VELTstringStruct* utf16ToUTF8(const char* bytes, std::int32_t length) {
  // The UTF-16 host string is released when `utf16` leaves scope; the caller receives only the
  // converted string.
  HostString utf16(originalVELTBuildString(bytes, length));
  if (!utf16) return nullptr;
  VELTSetStringEncoding(utf16.get(), kVELTEncodingUTF16);
  return VELTConvertString(utf16.get(), kVELTEncodingUTF8);
}

bool isAllASCII(const unsigned char* bytes, std::int64_t length) {
  for (std::int64_t i = 0; i < length; ++i) {
    if (bytes[i] >= 0x80) return false;
  }
  return true;
}

// Code points beyond U+10FFFF and lone surrogates have no UTF-16 form.
std::size_t appendUTF16(char16_t* out, std::uint32_t codePoint) {
  // Out-of-range values become U+FFFD. For U+1F600, 0x1F600 minus 0x10000 is 0xF600, which gives
  // the pair 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
  if (codePoint < 0x10000) {
    out[0] = static_cast<char16_t>(codePoint);
    return 1;
  }
  codePoint -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  return 2;
}

// Texts of fewer than this many code points convert without a heap buffer.
constexpr std::int64_t kFixedCodePoints = 200;

VELTstringStruct* utf32ToUTF8(const unsigned char* bytes, std::int64_t length,
                              MallocBuffer<char16_t>& heapUnits) {
  // Trailing bytes beyond a multiple of four are ignored: 10 bytes give 2 code points.
  const std::int64_t codePoints = length / 4;
  char16_t fixedUnits[2 * kFixedCodePoints] = {};
  char16_t* units = fixedUnits;
  // Up to 199 code points fit the 400-unit stack buffer. 200 or more use a calloc'd buffer held by
  // the caller's `heapUnits`.
  if (codePoints >= kFixedCodePoints) {
    // Each code point takes at most two UTF-16 units.
    heapUnits.reset(static_cast<char16_t*>(
        std::calloc(static_cast<std::size_t>(codePoints) * 2 * sizeof(char16_t) + 4, 1)));
    if (!heapUnits) return nullptr;
    units = heapUnits.get();
  }
  std::size_t unitCount = 0;
  for (std::int64_t i = 0; i < codePoints; ++i) {
    std::uint32_t codePoint;
    std::memcpy(&codePoint, bytes + 4 * i, sizeof codePoint);
    unitCount += appendUTF16(units + unitCount, codePoint);
  }
  // At most 2 * 0x1FFFFFFF units: the byte count fits in 32 bits.
  return utf16ToUTF8(reinterpret_cast<const char*>(units),
                     static_cast<std::int32_t>(unitCount * sizeof(char16_t)));
}

// The fallback's copy: `n` bytes of the string followed by four zero bytes,
// a terminator for 8-, 16- and 32-bit text alike.
using LenBFunction = qx_entry::LenB;
using CStringFunction = qx_entry::StringGetCString;

bool copyStringBytes(VELTstringStruct* string, LenBFunction lenB, CStringFunction cString,
                     std::uint32_t encoding, VELTstringData* data) {
  // A negative length fails, and so does a null byte pointer with a positive length. A null
  // pointer with length 0 still yields a buffer of four zero bytes.
  const std::int32_t length = lenB(string);
  const char* bytes = cString(string);
  if (length < 0 || (bytes == nullptr && length > 0)) return false;
  auto* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 4));
  if (buffer == nullptr) return false;
  if (length > 0) std::memcpy(buffer, bytes, static_cast<std::size_t>(length));
  std::memset(buffer + length, 0, 4);
  *data = VELTstringData{buffer, length, encoding};
  return true;
}

// `filledByHost` tells who owns the bytes: the host's record goes back to the
// host, the fallback's malloc'd copy to free().
bool getStringData(VELTstringStruct* string, std::uint32_t encoding, VELTstringData* data,
                   bool& filledByHost) {
  // Each function pointer lives in a static slot shared by all calls.
  static qx_entry::GetStringData pGetStringData = nullptr;
  static CStringFunction pCString = nullptr;
  static LenBFunction pLenB = nullptr;

  filledByHost = false;
  if (auto entry = resolveEntry(pGetStringData, "PluginGetStringData")) {
    filledByHost = true;
    return entry(string, encoding, data);
  }
  auto cString = resolveEntry(pCString, "StringGetCString");
  // LenB is loaded only while the slot is null, so a failed lookup is retried on the next call.
  if (pLenB == nullptr) {
    pLenB = reinterpret_cast<LenBFunction>(VELTLoadFrameworkMethod("LenB( s as string ) as integer"));
  }
  if (cString == nullptr || pLenB == nullptr || string == nullptr) return false;

  // When no encoding is requested, or the string already has the requested one, its bytes are
  // copied as they are. Otherwise a converted host string is copied and then released by
  // HostString.
  if (encoding == kVELTEncodingNone || VELTGetStringEncoding(string) == encoding) {
    return copyStringBytes(string, pLenB, cString, encoding, data);
  }
  HostString converted(VELTConvertString(string, encoding));
  if (!converted) return false;
  return copyStringBytes(converted.get(), pLenB, cString, encoding, data);
}

// The bytes of a host string for the length of a scope.
class StringBytes {
 public:
  StringBytes() = default;
  StringBytes(const StringBytes&) = delete;
  StringBytes& operator=(const StringBytes&) = delete;
  // Releases through the host when the host filled the record and with free() otherwise. Copying
  // is deleted so the release happens once.
  ~StringBytes() {
    if (!filled_) return;
    if (filledByHost_) {
      VELTDisposeStringData(&data_);
    } else {
      std::free(const_cast<void*>(data_.data));
    }
  }
  bool fill(VELTstringStruct* string) {
    // Asks for no particular encoding, so the bytes come back in the string's own encoding.
    filled_ = getStringData(string, kVELTEncodingNone, &data_, filledByHost_);
    return filled_;
  }
  const char* bytes() const { return static_cast<const char*>(data_.data); }
  std::int32_t length() const { return data_.length; }

 private:
  VELTstringData data_{};
  bool filled_ = false;
  bool filledByHost_ = false;
};

CFStringRef makeCFString(const char* text, std::int64_t byteLength, std::uint32_t encoding) {
  if (text == nullptr) return nullptr;
  // UTF-16 input takes byteLength / 2 characters, so an odd trailing byte is dropped: 7 bytes give
  // 3 characters.
  if (encoding == kVELTEncodingUTF16) {
    // Copied so that the characters are aligned whatever the host's buffer is.
    std::vector<UniChar> characters(static_cast<std::size_t>(byteLength / 2));
    if (!characters.empty()) std::memcpy(characters.data(), text, characters.size() * sizeof(UniChar));
    return CFStringCreateWithCharacters(kCFAllocatorDefault, characters.data(),
                                        static_cast<CFIndex>(characters.size()));
  }
  // Other encodings are read up to the first zero byte; byteLength is not used.
  return CFStringCreateWithCString(kCFAllocatorDefault, text, encoding);
}

}  // namespace

VELTstringStruct* VELTBuildUnicodeString(const void* bytes, std::int64_t length, std::uint32_t encoding) {
  // Null bytes and lengths outside 1 to 0x7FFFFFFF give null, so the cast to 32 bits below is
  // exact.
  if (bytes == nullptr || length < 1 || length > kMaxLength) return nullptr;
  const auto* text = static_cast<const unsigned char*>(bytes);
  const auto* chars = static_cast<const char*>(bytes);
  const auto length32 = static_cast<std::int32_t>(length);

  MallocBuffer<char16_t> heapUnits;
  try {
    switch (encoding) {
      case kVELTEncodingUTF16:
        return utf16ToUTF8(chars, length32);
      case kVELTEncodingUTF32:
        return utf32ToUTF8(text, length, heapUnits);
      case kVELTEncodingMacRoman:
      case kVELTEncodingWindowsLatin1:
      case kVELTEncodingNone:
        // These 8-bit encodings are tagged ASCII when every byte is below 0x80, and keep their own
        // tag otherwise.
        return buildTagged(chars, length32, isAllASCII(text, length) ? kVELTEncodingASCII : encoding);
      default:
        return buildTagged(chars, length32, encoding);
    }
  } catch (const std::bad_alloc&) {
    heapUnits.reset();
    RaiseException("OutOfMemoryException", "Failed to allocate memory for a string.", kVELTEncodingASCII, 0);
    return nullptr;
  }
}

// The ownership flag is dropped here, so callers get no sign of who filled `data`.
bool VELTGetStringData(VELTstringStruct* string, std::uint32_t encoding, VELTstringData* data) {
  bool filledByHost = false;
  return getStringData(string, encoding, data, filledByHost);
}

// Null is ignored. Without the host entry the buffer is freed and its pointer cleared.
void VELTDisposeStringData(VELTstringData* data) {
  static qx_entry::DisposeStringData pDisposeStringData = nullptr;
  if (data == nullptr) return;
  if (auto entry = resolveEntry(pDisposeStringData, "PluginDisposeStringData")) {
    entry(data);
  } else {
    std::free(const_cast<void*>(data->data));
    data->data = nullptr;
  }
}

VELTstringStruct* fourCharCodeString(std::uint32_t code) {
  // Bytes are taken most significant first: 0x41424344 gives 0x41, 0x42, 0x43, 0x44.
  const unsigned char bytes[4] = {static_cast<unsigned char>(code >> 24), static_cast<unsigned char>(code >> 16),
                                  static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
  // Any byte with its high bit set makes the four bytes MacRoman; otherwise they are ASCII.
  const std::uint32_t encoding = (code & 0x80808080u) != 0 ? kVELTEncodingMacRoman : kVELTEncodingASCII;
  return VELTBuildUnicodeString(bytes, 4, encoding);
}

CFStringRef QXString2CFString(VELTstringStruct* string) {
  if (string == nullptr) return nullptr;
  // A CFString the host already holds is returned directly.
  if (const void* fromHost = VELTGetStringCFString(string)) return static_cast<CFStringRef>(fromHost);

  std::uint32_t encoding = VELTGetStringEncoding(string);
  // Untagged text is read as MacRoman.
  if (encoding == kVELTEncodingNone) encoding = kVELTEncodingMacRoman;

  if (qxversion_qxversion >= kCurrentHostVersion) {
    StringBytes bytes;
    if (!bytes.fill(string)) return nullptr;
    return makeCFString(bytes.bytes(), bytes.length(), encoding);
  }
  // Older hosts let the plug-in read their string record: one length byte,
  // then the text and a zero byte.
  struct Unlock {
    VELTstringStruct* string;
    bool locked;
    // The unlock runs on every return, but only when the lock succeeded.
    ~Unlock() {
      if (locked) VELTUnlockString(string);
    }
  } unlock{string, VELTLockString(string)};
  if (string->buffer == nullptr) return nullptr;
  // Skips the leading length byte; `length` gives the text's byte count.
  return makeCFString(string->buffer + 1, string->length, encoding);
}

VELTstringStruct* CFString2QXString(CFStringRef string) {
  if (string == nullptr) return nullptr;
  const CFIndex length = CFStringGetLength(string);
  if (length <= 0) return nullptr;
  // Up to 99 UTF-16 units at 6 bytes each is 594 bytes, within the 600 that CFStringGetCString may
  // write.
  if (length <= 99) {
    // The last byte stays zero whatever CoreFoundation writes.
    char buffer[601] = {};
    if (!CFStringGetCString(string, buffer, 600, kVELTEncodingUTF8)) return nullptr;
    return VELTBuildUnicodeString(buffer, static_cast<std::int64_t>(std::strlen(buffer)), kVELTEncodingUTF8);
  }
  // Allows 6 bytes per unit: 1000 units give 6000 bytes. Lengths above 357913941 exceed 0x7FFFFFFF
  // and give null.
  const std::uint32_t size = static_cast<std::uint32_t>(length) * 6u;
  if (size < 1 || size > 0x7FFFFFFF) return nullptr;
  MallocBuffer<char> buffer(static_cast<char*>(std::calloc(size, 1)));
  if (!buffer) return nullptr;
  if (!CFStringGetCString(string, buffer.get(), static_cast<CFIndex>(size), kVELTEncodingUTF8)) return nullptr;
  // strnlen stops at the buffer's end even if no zero byte is found.
  return VELTBuildUnicodeString(buffer.get(), static_cast<std::int64_t>(::strnlen(buffer.get(), size)),
                                kVELTEncodingUTF8);
}

}  // namespace zqv
