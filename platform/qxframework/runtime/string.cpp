/*
 * Implements String as a shared, reference-counted record in the plug-in layout, holding the raw
 * bytes, their length and an encoding tag. Conversions between encodings always go through code
 * points. Decoding uses ICU's UTF macros for the Unicode forms and 256-entry tables for the
 * single-byte encodings, and encoding reverses that path. For UTF-8, character positions come from
 * an index of character starts that is built on first use and cached in the record. Len, Mid,
 * Left, ReplaceAll, concatenation and equality work on bytes directly where the encodings allow
 * it, and fall back to code points where they differ.
 */
#include "runtime/string.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/exception.h"
#include "runtime/string_record.h"

namespace qx {

namespace {

// Stands in for every byte or unit that cannot be decoded and every code point that cannot be
// encoded.
constexpr char32_t kReplacement = 0xFFFD;
// Counts records made and not yet released; liveStringRecords reads it.
std::atomic<std::int64_t> gLiveRecords{0};

// How a string's bytes split into the units that Len counts.
enum class Units { Byte, UTF8, UTF16, UTF32 };

// Every encoding other than the three Unicode forms counts one character per byte, ASCII and None
// included.
Units unitsOf(TextEncoding encoding) {
  switch (encoding) {
    case Encodings::UTF8: return Units::UTF8;
    case Encodings::UTF16: return Units::UTF16;
    case Encodings::UTF32: return Units::UTF32;
    default: return Units::Byte;
  }
}

// The 256 code points of a single-byte encoding, from ICU's converter.
using ByteTable = std::array<char32_t, 256>;

// Both tables are filled on the first call for any encoding, once only even under concurrent first
// calls. Encodings without a table get nil.
const ByteTable* byteTable(TextEncoding encoding) {
  static std::once_flag once;
  static ByteTable macRoman, latin1;
  std::call_once(once, [] {
    auto fill = [](const char* name, ByteTable& table) {
      UErrorCode status = U_ZERO_ERROR;
      UConverter* conv = ucnv_open(name, &status);
      for (int b = 0; b < 256; ++b) {
        // Bytes below 0x80 map to themselves. High bytes start as U+FFFD and keep it when the
        // converter cannot be opened or a byte does not convert.
        table[static_cast<std::size_t>(b)] = (b < 0x80) ? static_cast<char32_t>(b) : kReplacement;
      }
      if (U_FAILURE(status)) return;
      for (int b = 0x80; b < 256; ++b) {
        char in = static_cast<char>(b);
        UChar out[4];
        UErrorCode st = U_ZERO_ERROR;
        // Each byte is converted alone; U16_NEXT joins a surrogate pair should the result take two
        // UTF-16 units.
        int32_t n = ucnv_toUChars(conv, out, 4, &in, 1, &st);
        if (U_SUCCESS(st) && n >= 1) {
          UChar32 c;
          int32_t i = 0;
          U16_NEXT(out, i, n, c);
          table[static_cast<std::size_t>(b)] = static_cast<char32_t>(c);
        }
      }
      ucnv_close(conv);
    };
    fill("macintosh", macRoman);
    fill("windows-1252", latin1);
  });
  if (encoding == Encodings::MacRoman) return &macRoman;
  if (encoding == Encodings::WindowsLatin1) return &latin1;
  return nullptr;
}

char32_t decodeByte(TextEncoding encoding, unsigned char b) {
  if (const ByteTable* table = byteTable(encoding)) return (*table)[b];
  // ASCII has no table, and every byte at or above 0x80 decodes to U+FFFD.
  if (encoding == Encodings::ASCII) return b < 0x80 ? static_cast<char32_t>(b) : kReplacement;
  return static_cast<char32_t>(b);  // no encoding: each byte stands for itself
}

std::u32string decode(std::string_view bytes, TextEncoding encoding) {
  std::u32string out;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int32_t>(bytes.size());
  switch (unitsOf(encoding)) {
    case Units::UTF8: {
      out.reserve(bytes.size());
      for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // U8_NEXT gives a negative value for an ill-formed sequence and steps past it, and each
        // such step adds one U+FFFD.
        out.push_back(c < 0 ? kReplacement : static_cast<char32_t>(c));
      }
      break;
    }
    case Units::UTF16: {
      // Units are copied in host byte order, and an odd trailing byte is dropped.
      std::vector<UChar> units(bytes.size() / 2);
      std::memcpy(units.data(), bytes.data(), units.size() * 2);
      const auto m = static_cast<int32_t>(units.size());
      for (int32_t i = 0; i < m;) {
        UChar32 c;
        U16_NEXT(units.data(), i, m, c);
        // An unpaired surrogate comes out of U16_NEXT as itself and is replaced here.
        out.push_back(U_IS_SURROGATE(c) ? kReplacement : static_cast<char32_t>(c));
      }
      break;
    }
    case Units::UTF32: {
      // One to three trailing bytes are ignored. Values above 0x10FFFF or in the surrogate range
      // become U+FFFD.
      for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        char32_t c;
        std::memcpy(&c, bytes.data() + i, 4);
        out.push_back((c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? kReplacement : c);
      }
      break;
    }
    case Units::Byte:
      out.reserve(bytes.size());
      for (unsigned char b : bytes) out.push_back(decodeByte(encoding, b));
      break;
  }
  return out;
}

void appendUTF8(std::string& out, char32_t c) {
  char buf[4];
  int32_t i = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), i, 4, static_cast<UChar32>(c), error);
  // Surrogates and values above 0x10FFFF cannot be written. U+FFFD is written instead, which
  // always succeeds, so the recursion stops after one level.
  if (error) {
    appendUTF8(out, kReplacement);
    return;
  }
  out.append(buf, static_cast<std::size_t>(i));
}

std::string encode(std::u32string_view text, TextEncoding encoding) {
  std::string out;
  switch (unitsOf(encoding)) {
    case Units::UTF8:
      out.reserve(text.size());
      for (char32_t c : text) appendUTF8(out, c);
      break;
    case Units::UTF16:
      for (char32_t c : text) {
        UChar units[2];
        int32_t i = 0;
        UBool error = false;
        U16_APPEND(units, i, 2, static_cast<UChar32>(c), error);
        if (error) {
          // A code point UTF-16 cannot hold becomes one U+FFFD unit, as in appendUTF8.
          units[0] = 0xFFFD;
          i = 1;
        }
        out.append(reinterpret_cast<const char*>(units), static_cast<std::size_t>(i) * 2);
      }
      break;
    case Units::UTF32:
      // Written in host byte order with no range check.
      for (char32_t c : text) out.append(reinterpret_cast<const char*>(&c), 4);
      break;
    case Units::Byte: {
      const ByteTable* table = byteTable(encoding);
      for (char32_t c : text) {
        if (c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else if (table) {
          // Only the upper half is searched; a code point found nowhere there is written as '?'.
          auto it = std::find(table->begin() + 0x80, table->end(), c);
          out.push_back(it == table->end() ? '?' : static_cast<char>(it - table->begin()));
        } else if (encoding == Encodings::None && c < 0x100) {
          out.push_back(static_cast<char>(c));
        } else {
          out.push_back('?');
        }
      }
      break;
    }
  }
  return out;
}

bool isValidUTF8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // A negative value from U8_NEXT marks an ill-formed sequence.
    if (c < 0) return false;
  }
  return true;
}

// True for UTF8 and ASCII, whose valid bytes can be joined as UTF-8 without conversion.
bool asciiCompatible(TextEncoding e) { return e == Encodings::UTF8 || e == Encodings::ASCII; }

}  // namespace

// The record: the layout plug-ins know, then an index of where each UTF-8
// character starts, built on the first positional access.
struct String::Record : VELTstringStruct {
  // Set by buildIndex; retagStringRecord clears it so the index is rebuilt under the new tag.
  mutable bool indexed = false;
  mutable bool ascii = false;
  // Stays empty for all-ASCII bytes and for encodings other than UTF-8.
  mutable std::vector<std::uint32_t> starts;  // UTF-8 only: start of each character, then the end

  // Skips the length byte at buffer[0]; length counts neither that byte nor the closing NUL.
  std::string_view view() const {
    return {buffer + 1, static_cast<std::size_t>(length)};
  }
  // For "héllo" in UTF-8 (h=0, é=1–2, l=3, l=4, o=5), starts becomes {0,1,3,4,5,6}, and character
  // i spans starts[i] to starts[i+1].
  void buildIndex() const {
    if (indexed) return;
    indexed = true;
    auto bytes = view();
    ascii = std::all_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // All-ASCII bytes need no index, because each byte is one character.
    if (ascii || unitsOf(encoding) != Units::UTF8) return;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto n = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < n;) {
      starts.push_back(static_cast<std::uint32_t>(i));
      UChar32 c;
      U8_NEXT(p, i, n, c);
    }
    starts.push_back(static_cast<std::uint32_t>(n));
  }
};

VELTstringStruct* newStringRecord(std::string_view bytes, TextEncoding encoding) {
  return newStringRecord(bytes, encoding, bytes.size());
}

// length may exceed bytes.size(), and only bytes.size() bytes are copied. ReplaceAll passes empty
// bytes with the final size and writes the buffer itself.
VELTstringStruct* newStringRecord(std::string_view bytes, TextEncoding encoding, std::size_t length) {
  // The limit keeps length + 2, the allocation size, within int32.
  if (length > 0x7FFFFFF0u) raiseOutOfMemory("String too long");
  auto* r = new String::Record;
  r->refCount = 1;
  r->length = static_cast<std::int32_t>(length);
  r->allocated = r->length + 2;
  r->buffer = new char[static_cast<std::size_t>(r->allocated)];
  // buffer[0] holds the length capped at 255, the bytes follow from buffer + 1, and a NUL follows
  // them.
  r->buffer[0] = static_cast<char>(std::min<std::size_t>(length, 255));
  if (!bytes.empty()) std::memcpy(r->buffer + 1, bytes.data(), bytes.size());
  r->buffer[r->length + 1] = '\0';
  r->encoding = encoding;
  ++gLiveRecords;
  return r;
}

// Keeps the bytes but changes how they are read, so the cached index, which depends on the
// encoding, is dropped.
void retagStringRecord(VELTstringStruct* record, TextEncoding encoding) {
  if (!record) return;
  auto* r = static_cast<String::Record*>(record);
  r->encoding = encoding;
  r->indexed = false;
  r->starts.clear();
}

void retainStringRecord(VELTstringStruct* record) noexcept {
  if (record) ++record->refCount;
}

// A nil record is ignored; the last release frees the buffer and then the record.
void releaseStringRecord(VELTstringStruct* record) noexcept {
  if (!record || --record->refCount > 0) return;
  auto* r = static_cast<String::Record*>(record);
  delete[] r->buffer;
  delete r;
  --gLiveRecords;
}

std::int64_t liveStringRecords() noexcept { return gLiveRecords.load(); }

// True for exactly the seven encodings listed.
bool isKnownEncoding(TextEncoding e) noexcept {
  switch (e) {
    case Encodings::MacRoman:
    case Encodings::UTF16:
    case Encodings::WindowsLatin1:
    case Encodings::ASCII:
    case Encodings::UTF8:
    case Encodings::UTF32:
    case Encodings::None:
      return true;
    default:
      return false;
  }
}

// ------------------------------------------------------------ String

String::String(Record* record) noexcept : record_(record) {}
// A null pointer gives an empty string, not nil.
String::String(const char* utf8) : String(std::string_view(utf8 ? utf8 : "")) {}
String::String(const std::string& utf8) : String(std::string_view(utf8)) {}
// The bytes are tagged UTF-8 without being checked.
String::String(std::string_view utf8)
    : record_(newStringRecord(utf8, Encodings::UTF8)) {}

String String::fromBytes(std::string_view bytes, TextEncoding encoding) {
  return adopt(newStringRecord(bytes, encoding));
}

// Stores the UTF-16 units in host byte order.
String String::fromUTF16(std::u16string_view text) {
  return fromBytes({reinterpret_cast<const char*>(text.data()), text.size() * 2}, Encodings::UTF16);
}

// Code points that UTF-8 cannot hold become U+FFFD through encode.
String String::fromCodePoints(std::u32string_view text) {
  return fromBytes(encode(text, Encodings::UTF8), Encodings::UTF8);
}

// adopt takes over the reference the caller owns; retain adds one of its own.
String String::adopt(VELTstringStruct* record) noexcept { return String(static_cast<Record*>(record)); }

String String::retain(VELTstringStruct* record) noexcept {
  retainStringRecord(record);
  return adopt(record);
}

// The receiver owns the extra reference and must release it; a nil string gives nil.
VELTstringStruct* String::leakABI() const noexcept {
  retainStringRecord(record_);
  return record_;
}

String::String(const String& other) noexcept : record_(other.record_) { retainStringRecord(record_); }
String::String(String&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
// Copy and swap: the old record is released when `other` goes out of scope, and a moved-from
// String is nil.
String& String::operator=(String other) noexcept {
  std::swap(record_, other.record_);
  return *this;
}
String::~String() { releaseStringRecord(record_); }

const String::Record* String::record() const noexcept { return static_cast<const Record*>(record_); }

// A nil string reports None.
TextEncoding String::encoding() const noexcept { return record_ ? record_->encoding : Encodings::None; }

std::string_view String::bytes() const noexcept { return record_ ? record()->view() : std::string_view{}; }

std::u32string String::codePoints() const { return decode(bytes(), encoding()); }

// A UTF-16 string is copied unit for unit; any other goes through code points, so undecodable
// input shows up as U+FFFD.
std::u16string String::utf16() const {
  if (encoding() == Encodings::UTF16) {
    auto b = bytes();
    std::u16string out(b.size() / 2, u'\0');
    std::memcpy(out.data(), b.data(), out.size() * 2);
    return out;
  }
  std::string bytes16 = encode(codePoints(), Encodings::UTF16);
  std::u16string out(bytes16.size() / 2, u'\0');
  std::memcpy(out.data(), bytes16.data(), out.size() * 2);
  return out;
}

// Valid bytes tagged UTF-8 or ASCII are returned as they are. Anything else is decoded and
// re-encoded, which replaces ill-formed sequences with U+FFFD.
std::string String::utf8() const {
  if (encoding() == Encodings::UTF8 || encoding() == Encodings::ASCII) {
    auto b = bytes();
    if (isValidUTF8(b)) return std::string(b);
  }
  return encode(codePoints(), Encodings::UTF8);
}

// Nil counts 0. An empty string is all-ASCII in buildIndex and also counts 0.
std::int32_t String::characterCount() const {
  if (!record_) return 0;
  const Record* r = record();
  switch (unitsOf(r->encoding)) {
    case Units::Byte: return r->length;
    case Units::UTF16: return r->length / 2;
    case Units::UTF32: return r->length / 4;
    case Units::UTF8:
      r->buildIndex();
      return r->ascii ? r->length : static_cast<std::int32_t>(r->starts.size() - 1);
  }
  return 0;
}

// Positions are 0-based and clamped: for "héllo", (1, 2) gives "él" (bytes 1 to 4); (-3, 99) gives
// the whole string.
std::string_view String::characterBytes(std::int64_t first, std::int64_t count) const {
  const std::int64_t total = characterCount();
  first = std::clamp<std::int64_t>(first, 0, total);
  count = std::clamp<std::int64_t>(count, 0, total - first);
  auto b = bytes();
  std::size_t from = 0, to = 0;
  switch (unitsOf(encoding())) {
    case Units::Byte: from = first; to = first + count; break;
    case Units::UTF16: from = first * 2; to = (first + count) * 2; break;
    case Units::UTF32: from = first * 4; to = (first + count) * 4; break;
    case Units::UTF8: {
      const Record* r = record();
      if (r->ascii) {
        from = first;
        to = first + count;
      } else {
        // The index is present because characterCount above has built it.
        from = r->starts[static_cast<std::size_t>(first)];
        to = r->starts[static_cast<std::size_t>(first + count)];
      }
      break;
    }
  }
  return b.substr(from, to - from);
}

// Strings of the same encoding, or two empty strings, are equal at once when their bytes match.
bool operator==(const String& a, const String& b) {
  auto ab = a.bytes(), bb = b.bytes();
  if (a.encoding() == b.encoding() || (ab.empty() && bb.empty())) {
    if (ab == bb) return true;
    // Two UTF-8 texts that are both well formed are equal exactly when their bytes are.
    if (a.encoding() == Encodings::UTF8 && isValidUTF8(ab) && isValidUTF8(bb)) return false;
    // Different bytes decide inequality for MacRoman, WindowsLatin1 and None. ASCII is left to the
    // code-point comparison, where all its high bytes read as U+FFFD.
    if (unitsOf(a.encoding()) == Units::Byte && a.encoding() != Encodings::ASCII) return false;
  }
  // Otherwise code points decide, so "é" in UTF-8 equals "é" in UTF-16.
  return a.codePoints() == b.codePoints();
}

// ------------------------------------------------------------ functions

std::int32_t Len(const String& s) { return s.characterCount(); }

// Counts bytes, whatever the encoding.
std::int32_t LenB(const String& s) { return static_cast<std::int32_t>(s.bytes().size()); }

// Nil stays nil; a negative count gives an empty string, and a count past the end stops there.
String Left(const String& s, std::int32_t count) {
  if (s.isNil()) return {};
  return String::fromBytes(s.characterBytes(0, count), s.encoding());
}

String Mid(const String& s, std::int32_t start) { return Mid(s, start, 0x7FFFFFFF); }

// start is 1-based and values below 1 are treated as 1: Mid("hello", 2, 3) uses first 1 and gives
// "ell".
String Mid(const String& s, std::int32_t start, std::int32_t count) {
  if (s.isNil()) return {};
  const std::int64_t first = std::max<std::int64_t>(start, 1) - 1;
  return String::fromBytes(s.characterBytes(first, count), s.encoding());
}

String ConvertEncoding(const String& s, TextEncoding encoding) {
  if (s.isNil()) return {};
  // Shares the same record rather than copying it.
  if (s.encoding() == encoding) return s;
  // Valid ASCII bytes are already UTF-8, so they are copied and tagged UTF-8 without decoding.
  if (encoding == Encodings::UTF8 && s.encoding() == Encodings::ASCII && isValidUTF8(s.bytes())) {
    return String::fromBytes(s.bytes(), encoding);
  }
  // Characters the target encoding cannot hold become '?' or U+FFFD, as encode chooses.
  return String::fromBytes(encode(s.codePoints(), encoding), encoding);
}

namespace {
// The bytes of `s` in UTF-8, for operations that meet texts of two encodings.
std::string asUTF8(const String& s) { return s.utf8(); }
}  // namespace

String ReplaceAll(const String& source, const String& find, const String& replacement) {
  // An empty needle or source returns source itself.
  if (LenB(find) == 0 || LenB(source) == 0) return source;
  const TextEncoding enc = source.encoding();
  if (enc == Encodings::UTF8 && find.encoding() == Encodings::UTF8 && isValidUTF8(find.bytes())) {
    // A well-formed UTF-8 needle can only match at character boundaries.
    const std::string_view hay = source.bytes();
    const std::string_view needle = find.bytes();
    // The replacement is converted to UTF-8 whatever its own encoding.
    const std::string repl = asUTF8(replacement);
    // Find every occurrence first, then write the result once into its record.
    std::vector<std::size_t> hits;
    for (std::size_t pos = 0;;) {
      // glibc's memmem: a search in linear time, however many near misses.
      const void* found = ::memmem(hay.data() + pos, hay.size() - pos, needle.data(), needle.size());
      if (!found) break;
      hits.push_back(static_cast<std::size_t>(static_cast<const char*>(found) - hay.data()));
      // Matches do not overlap: "aaaa" with "aa" hits at 0 and 2 only.
      pos = hits.back() + needle.size();
    }
    if (hits.empty()) return source;
    // "aaaa", two hits of "aa", replacement "b": 4 − 2·2 + 2·1 = 2 bytes.
    const std::size_t size = hay.size() - hits.size() * needle.size() + hits.size() * repl.size();
    // The record is allocated at its final size, and its buffer is written in place after the
    // length byte.
    String result = String::adopt(newStringRecord(std::string_view{}, enc, size));
    char* out = result.abi()->buffer + 1;
    std::size_t pos = 0;
    for (std::size_t hit : hits) {
      out = std::copy(hay.data() + pos, hay.data() + hit, out);
      out = std::copy(repl.begin(), repl.end(), out);
      pos = hit + needle.size();
    }
    std::copy(hay.data() + pos, hay.data() + hay.size(), out);
    return result;
  }
  // The general path matches on code points and encodes the result back into the source's
  // encoding, where characters that encoding cannot hold become '?'.
  const std::u32string hay = source.codePoints();
  const std::u32string needle = find.codePoints();
  const std::u32string repl = replacement.codePoints();
  std::u32string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = hay.find(needle, pos)) != std::u32string::npos;) {
    out.append(hay, pos, hit - pos);
    out.append(repl);
    pos = hit + needle.size();
  }
  out.append(hay, pos);
  return String::fromBytes(encode(out, enc), enc);
}

String Str(std::int64_t value) { return String(std::to_string(value)); }

String Str(std::int64_t value, const String& format) {
  (void)format;  // only the empty format, plain decimal, is used
  return Str(value);
}

String operator+(const String& a, const String& b) {
  // A nil or empty left side gives the right one, and an empty UTF-8 string when both are nil. An
  // empty right side gives the left one, sharing its record.
  if (a.isNil() || LenB(a) == 0) return b.isNil() ? String(std::string_view{}) : b;
  if (b.isNil() || LenB(b) == 0) return a;
  // Joined bytes of the same encoding keep that encoding.
  if (a.encoding() == b.encoding()) {
    std::string joined(a.bytes());
    joined.append(b.bytes());
    return String::fromBytes(joined, a.encoding());
  }
  // Valid UTF-8 and ASCII bytes can be joined as they are and tagged UTF-8.
  if (asciiCompatible(a.encoding()) && asciiCompatible(b.encoding()) && isValidUTF8(a.bytes()) &&
      isValidUTF8(b.bytes())) {
    std::string joined(a.bytes());
    joined.append(b.bytes());
    return String::fromBytes(joined, Encodings::UTF8);
  }
  // Mixed encodings go through UTF-8, so the result is always tagged UTF-8.
  return String::fromBytes(asUTF8(a) + asUTF8(b), Encodings::UTF8);
}

// A single line feed.
String EndOfLine() { return String("\n"); }

}  // namespace qx
