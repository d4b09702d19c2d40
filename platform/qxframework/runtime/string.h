// Framework strings: reference-counted bytes tagged with a text encoding.
//
// The record behind a String is a VELTstringStruct (the layout plug-ins may
// read), extended with a private index of code point positions. Character
// counts and positions follow the string's encoding: code points, except for a
// UTF-16 string, where they are UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qx/plugin_abi.h"

namespace qx {

using TextEncoding = std::uint32_t;

namespace Encodings {
inline constexpr TextEncoding MacRoman = kVELTEncodingMacRoman;
inline constexpr TextEncoding UTF16 = kVELTEncodingUTF16;
inline constexpr TextEncoding WindowsLatin1 = kVELTEncodingWindowsLatin1;
inline constexpr TextEncoding ASCII = kVELTEncodingASCII;
inline constexpr TextEncoding UTF8 = kVELTEncodingUTF8;
inline constexpr TextEncoding UTF32 = kVELTEncodingUTF32;
inline constexpr TextEncoding None = kVELTEncodingNone;
}  // namespace Encodings

// True for the encoding numbers the framework can convert.
bool isKnownEncoding(TextEncoding encoding) noexcept;

class String {
 public:
  // The nil string; it reads as "" everywhere.
  String() noexcept = default;
  // UTF-8 text.
  String(const char* utf8);            // NOLINT: string literals convert implicitly
  String(std::string_view utf8);       // NOLINT
  String(const std::string& utf8);     // NOLINT
  // Bytes in a given encoding, copied as they are.
  static String fromBytes(std::string_view bytes, TextEncoding encoding);
  static String fromUTF16(std::u16string_view text);  // tagged UTF-16, native byte order
  static String fromCodePoints(std::u32string_view text);  // tagged UTF-8

  // Plug-in seam: take over a reference the caller owns, or add one.
  static String adopt(VELTstringStruct* record) noexcept;
  static String retain(VELTstringStruct* record) noexcept;
  // The record, borrowed (null for nil).
  VELTstringStruct* abi() const noexcept { return record_; }
  // A new reference for a plug-in to own (null for nil).
  VELTstringStruct* leakABI() const noexcept;

  String(const String& other) noexcept;
  String(String&& other) noexcept;
  String& operator=(String other) noexcept;
  ~String();

  bool isNil() const noexcept { return record_ == nullptr; }
  TextEncoding encoding() const noexcept;  // Encodings::None for nil
  std::string_view bytes() const noexcept;

  // The text decoded (invalid sequences read as U+FFFD).
  std::u32string codePoints() const;
  std::u16string utf16() const;
  std::string utf8() const;

  // Number of characters in the units Len counts, and the byte range of the
  // characters [first, first + count) (0-based, clamped).
  std::int32_t characterCount() const;
  std::string_view characterBytes(std::int64_t first, std::int64_t count) const;

  // Exact comparison, code point for code point; nil equals "".
  friend bool operator==(const String& a, const String& b);
  friend bool operator!=(const String& a, const String& b) { return !(a == b); }

  // The record behind a string (defined in string.cpp; host code uses
  // runtime/string_record.h instead).
  struct Record;

 private:
  explicit String(Record* record) noexcept;
  const Record* record() const noexcept;
  VELTstringStruct* record_ = nullptr;
};

// The framework's string functions (1-based positions where the framework
// counts from 1).
std::int32_t Len(const String& s);
std::int32_t LenB(const String& s);
String Left(const String& s, std::int32_t count);
String Mid(const String& s, std::int32_t start);  // to the end
String Mid(const String& s, std::int32_t start, std::int32_t count);
String ReplaceAll(const String& source, const String& find, const String& replacement);
String ConvertEncoding(const String& s, TextEncoding encoding);
String Str(std::int64_t value);
String Str(std::int64_t value, const String& format);  // an empty format: plain decimal
String operator+(const String& a, const String& b);
String EndOfLine();

}  // namespace qx
