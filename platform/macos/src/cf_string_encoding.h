// Conversion between bytes in a CFStringEncoding and UTF-16, strictly: bytes
// invalid in the encoding and characters it cannot represent are failures.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <unicode/ucnv.h>

#include "macos/cf_string.h"

namespace macos::cf {

bool isKnownEncoding(CFStringEncoding encoding);

// external: a UTF-16/UTF-32 byte order mark (or a UTF-8 signature) at the
// start is honoured and dropped.
std::optional<std::u16string> decodeBytes(const UInt8* bytes, std::size_t count, CFStringEncoding encoding,
                                          bool external);

// Encodes one code point at a time, so callers can stop or substitute at the
// first character the encoding lacks. A lone surrogate arrives as itself.
class CharacterEncoder {
 public:
  explicit CharacterEncoder(CFStringEncoding encoding);
  bool valid() const { return valid_; }
  // Appends the bytes of c; false (and nothing appended) when not representable.
  bool append(UChar32 c, std::string& out);
  // The byte order mark put before external UTF-16/UTF-32 text (else empty).
  std::string byteOrderMark() const;

 private:
  struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
  };
  CFStringEncoding encoding_;
  bool valid_ = false;
  std::unique_ptr<UConverter, ConverterCloser> converter_;
};

// The whole text, or nothing when one character is not representable.
std::optional<std::string> encodeText(std::u16string_view text, CFStringEncoding encoding);

}  // namespace macos::cf
