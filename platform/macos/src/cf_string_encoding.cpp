// Byte encodings of CFString through ICU.
#include "cf_string_encoding.h"

#include <cstring>

#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace macos::cf {
namespace {

// The single-byte encodings are ICU converters.
const char* converterName(CFStringEncoding encoding) {
  // Only these two encodings go through an ICU converter. A null result makes decodeBytes fail,
  // and makes CharacterEncoder fall back to isKnownEncoding.
  switch (encoding) {
    case kCFStringEncodingMacRoman: return "macintosh";
    case kCFStringEncodingWindowsLatin1: return "windows-1252";
    default: return nullptr;
  }
}

// Without stop callbacks ICU substitutes '?' or U+001A silently.
UConverter* openStrictConverter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &status);
  if (U_FAILURE(status)) return nullptr;
  // Both setters share status. An ICU call entered with a failure status does nothing, so the
  // single check below covers either setter.
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) {
    // The caller only sees null, so the converter opened above must be closed here.
    ucnv_close(converter);
    return nullptr;
  }
  return converter;
}

bool isSurrogate(UChar32 c) { return c >= 0xD800 && c <= 0xDFFF; }

std::optional<std::u16string> decodeUTF8(const UInt8* bytes, std::size_t count, bool external) {
  // Only external bytes lose a leading UTF-8 signature. Internal bytes keep it as a U+FEFF
  // character.
  if (external && count >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
    bytes += 3;
    count -= 3;
  }
  // ICU takes int32_t lengths, so longer input is refused instead of being cut short by the cast.
  if (count > INT32_MAX) return std::nullopt;
  const char* source = reinterpret_cast<const char*>(bytes);
  int32_t needed = 0;
  UErrorCode status = U_ZERO_ERROR;
  // This is a preflight call. With no destination, ICU reports the units needed together with
  // U_BUFFER_OVERFLOW_ERROR, which is expected; any other failure, such as ill-formed UTF-8, ends
  // the decode here.
  u_strFromUTF8(nullptr, 0, &needed, source, static_cast<int32_t>(count), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string text(static_cast<std::size_t>(needed), u'\0');
  // The status must be reset, or the overflow error left by the preflight would make the second
  // call return at once.
  status = U_ZERO_ERROR;
  u_strFromUTF8(text.data(), needed, nullptr, source, static_cast<int32_t>(count), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return text;
}

std::optional<std::u16string> decodeUTF16(const UInt8* bytes, std::size_t count, bool external) {
  // An odd byte count cannot form whole UTF-16 units.
  if (count % 2 != 0) return std::nullopt;
  std::u16string text(count / 2, u'\0');
  if (count != 0) std::memcpy(text.data(), bytes, count);
  if (external && !text.empty()) {
    // The units are read in host order. A mark reading 0xFEFF means the same order as the host and
    // is just dropped. A mark reading 0xFFFE means the opposite order, so every unit is swapped
    // (0x4100 becomes 0x0041, 'A') and then the mark is dropped. Without a mark, host order is
    // assumed.
    if (text.front() == 0xFEFF) {
      text.erase(0, 1);
    } else if (text.front() == 0xFFFE) {
      for (char16_t& unit : text) unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
      text.erase(0, 1);
    }
  }
  return text;
}

std::optional<std::u16string> decodeUTF32(const UInt8* bytes, std::size_t count, bool external) {
  if (count % 4 != 0) return std::nullopt;
  std::size_t units = count / 4;
  bool swapped = false;
  std::size_t first = 0;
  // Each unit is copied out with memcpy, so no alignment is assumed. swapped is read on every
  // call, so setting it below affects all later units, including unit 0.
  auto unitAt = [&](std::size_t i) {
    uint32_t u;
    std::memcpy(&u, bytes + i * 4, 4);
    return swapped ? __builtin_bswap32(u) : u;
  };
  if (external && units > 0) {
    if (unitAt(0) == 0xFEFF) {
      first = 1;
    } else if (unitAt(0) == 0xFFFE0000u) {
      swapped = true;
      first = 1;
    }
  }
  std::u16string text;
  text.reserve(units);
  for (std::size_t i = first; i < units; ++i) {
    uint32_t c = unitAt(i);
    // A value above U+10FFFF, or one in the surrogate range, is not a code point, so the whole
    // decode fails.
    if (c > 0x10FFFF || isSurrogate(static_cast<UChar32>(c))) return std::nullopt;
    if (c <= 0xFFFF) {
      text.push_back(static_cast<char16_t>(c));
    } else {
      text.push_back(static_cast<char16_t>(U16_LEAD(c)));
      text.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return text;
}

std::optional<std::u16string> decodeASCII(const UInt8* bytes, std::size_t count) {
  std::u16string text(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) {
    // Any byte of 0x80 or more fails, and every other byte maps to exactly one unit.
    if (bytes[i] >= 0x80) return std::nullopt;
    text[i] = bytes[i];
  }
  return text;
}

std::optional<std::u16string> decodeWithConverter(const char* name, const UInt8* bytes, std::size_t count) {
  // Halving the bound keeps count + 1 within the int32_t capacity passed to ICU.
  if (count > INT32_MAX / 2) return std::nullopt;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(openStrictConverter(name), ucnv_close);
  if (!converter) return std::nullopt;
  // Single-byte encodings: one UTF-16 unit per byte at most.
  std::u16string text(count + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  // The stop callback makes a byte with no mapping a failure. The result is the number of units
  // written, and the spare unit is trimmed after this call.
  int32_t length = ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()),
                                 reinterpret_cast<const char*>(bytes), static_cast<int32_t>(count), &status);
  if (U_FAILURE(status)) return std::nullopt;
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

bool isKnownEncoding(CFStringEncoding encoding) {
  switch (encoding) {
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingUTF16:
    case kCFStringEncodingWindowsLatin1:
    case kCFStringEncodingASCII:
    case kCFStringEncodingUTF8:
    case kCFStringEncodingUTF32: return true;
    default: return false;
  }
}

std::optional<std::u16string> decodeBytes(const UInt8* bytes, std::size_t count, CFStringEncoding encoding,
                                          bool external) {
  // A null pointer with a non-zero count fails. A null pointer with zero count is empty input and
  // is pointed at a static byte, so the decoders never see null.
  if (bytes == nullptr && count != 0) return std::nullopt;
  static const UInt8 kNothing = 0;
  if (bytes == nullptr) bytes = &kNothing;
  switch (encoding) {
    case kCFStringEncodingUTF8: return decodeUTF8(bytes, count, external);
    case kCFStringEncodingUTF16: return decodeUTF16(bytes, count, external);
    case kCFStringEncodingUTF32: return decodeUTF32(bytes, count, external);
    case kCFStringEncodingASCII: return decodeASCII(bytes, count);
    default:
      if (const char* name = converterName(encoding)) return decodeWithConverter(name, bytes, count);
      return std::nullopt;
  }
}

// An encoding that uses a converter is valid only if ICU opens it. The other encodings are valid
// when isKnownEncoding lists them.
CharacterEncoder::CharacterEncoder(CFStringEncoding encoding) : encoding_(encoding) {
  if (const char* name = converterName(encoding)) {
    converter_.reset(openStrictConverter(name));
    valid_ = converter_ != nullptr;
  } else {
    valid_ = isKnownEncoding(encoding);
  }
}

bool CharacterEncoder::append(UChar32 c, std::string& out) {
  switch (encoding_) {
    case kCFStringEncodingUTF8: {
      // Lone surrogates are refused. U8_APPEND_UNSAFE writes 1 to 4 bytes without any checks, so c
      // must be at most U+10FFFF, as U16_NEXT in encodeText guarantees.
      if (isSurrogate(c)) return false;
      char bytes[4];
      int32_t length = 0;
      U8_APPEND_UNSAFE(bytes, length, c);
      out.append(bytes, static_cast<std::size_t>(length));
      return true;
    }
    // A lone surrogate passes through here as a single unit. Units are written in host byte order,
    // and any mark comes only from byteOrderMark.
    case kCFStringEncodingUTF16: {
      char16_t units[2];
      std::size_t count = 1;
      if (c <= 0xFFFF) {
        units[0] = static_cast<char16_t>(c);
      } else {
        units[0] = static_cast<char16_t>(U16_LEAD(c));
        units[1] = static_cast<char16_t>(U16_TRAIL(c));
        count = 2;
      }
      out.append(reinterpret_cast<const char*>(units), count * 2);
      return true;
    }
    case kCFStringEncodingUTF32: {
      if (isSurrogate(c)) return false;
      uint32_t unit = static_cast<uint32_t>(c);
      out.append(reinterpret_cast<const char*>(&unit), 4);
      return true;
    }
    case kCFStringEncodingASCII:
      if (c >= 0x80) return false;
      out.push_back(static_cast<char>(c));
      return true;
    default: {
      // The code point is first turned into one or two UTF-16 units, and then ICU maps them. The
      // stop callback turns an unmappable character into a failure.
      if (!converter_ || isSurrogate(c)) return false;
      UChar units[2];
      int32_t count = 0;
      U16_APPEND_UNSAFE(units, count, c);
      char bytes[8];
      UErrorCode status = U_ZERO_ERROR;
      int32_t length = ucnv_fromUChars(converter_.get(), bytes, sizeof bytes, units, count, &status);
      if (U_FAILURE(status) || length <= 0) return false;
      out.append(bytes, static_cast<std::size_t>(length));
      return true;
    }
  }
}

// The mark is written in host order, matching the host-order units that append writes.
std::string CharacterEncoder::byteOrderMark() const {
  std::string mark;
  if (encoding_ == kCFStringEncodingUTF16) {
    char16_t bom = 0xFEFF;
    mark.assign(reinterpret_cast<const char*>(&bom), 2);
  } else if (encoding_ == kCFStringEncodingUTF32) {
    uint32_t bom = 0xFEFF;
    mark.assign(reinterpret_cast<const char*>(&bom), 4);
  }
  return mark;
}

std::optional<std::string> encodeText(std::u16string_view text, CFStringEncoding encoding) {
  CharacterEncoder encoder(encoding);
  if (!encoder.valid()) return std::nullopt;
  std::string out;
  // Reserving text.size() is exact for the single-byte encodings.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    UChar32 c;
    // U16_NEXT joins a valid pair into one code point and yields a lone surrogate as its own
    // value. The UTF-16 case keeps that value; every other case rejects it.
    U16_NEXT(text.data(), i, text.size(), c);
    // The first character that cannot be represented fails the whole text, and the partial output
    // is discarded.
    if (!encoder.append(c, out)) return std::nullopt;
  }
  return out;
}

}  // namespace macos::cf
