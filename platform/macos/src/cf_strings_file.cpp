/*
 * Turns a .strings file into a map from key to value. readStringsFile reads only a regular file
 * within kMaxStringsFileBytes, picks UTF-16 when the first two bytes are a byte order mark and
 * UTF-8 otherwise, and decodes through decodeBytes with the mark dropped. For UTF-16 it also
 * rejects lone surrogates, then hands the text to Parser. Parser walks a view of that text with a
 * single position, alternating skipSpaceAndComments and quoted, and stops at the first malformed
 * entry while keeping the entries before it. Every failure gives an empty table and one line on
 * standard error, except a missing file, which is silent.
 */
#include "cf_strings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <unicode/utf16.h>

#include "cf_string_encoding.h"
#include "file_descriptor.h"

namespace macos::cf {
namespace {

class Parser {
 public:
  explicit Parser(std::u16string_view text) : text_(text) {}

  // Each round reads a key, then an optional "= value", then a required ';'. Any failure breaks
  // out and keeps the earlier entries, so `"a" = "b"; "c"` yields only a mapped to b.
  StringsTable parse() {
    StringsTable table;
    for (;;) {
      skipSpaceAndComments();
      if (atEnd()) break;
      std::optional<std::u16string> key = quoted();
      if (!key) break;
      skipSpaceAndComments();
      std::optional<std::u16string> value;
      if (accept(u'=')) {
        skipSpaceAndComments();
        value = quoted();
        if (!value) break;
        skipSpaceAndComments();
      } else {
        value = *key;
      }
      if (!accept(u';')) break;
      // The entry is assigned rather than inserted, so a later duplicate key overwrites an earlier
      // one.
      table[std::move(*key)] = std::move(*value);
    }
    return table;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  // Past the end, peek returns NUL, so look-ahead never reads out of range. NUL matches none of
  // the characters being tested.
  char16_t peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : u'\0'; }
  bool accept(char16_t c) {
    if (atEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  void skipSpaceAndComments() {
    while (!atEnd()) {
      char16_t c = peek();
      // U+FEFF counts as space, so a mark left inside the text is skipped.
      if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == 0xFEFF) {
        ++pos_;
      } else if (c == u'/' && peek(1) == u'/') {
        while (!atEnd() && peek() != u'\n') ++pos_;
      } else if (c == u'/' && peek(1) == u'*') {
        std::size_t end = text_.find(u"*/", pos_ + 2);
        // An unterminated block comment consumes the rest of the text, so parsing ends with the
        // entries already read.
        pos_ = end == std::u16string_view::npos ? text_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  static int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  std::optional<std::u16string> quoted() {
    // Without an opening quote, this returns nothing and leaves the position unchanged.
    if (!accept(u'"')) return std::nullopt;
    std::u16string out;
    while (!atEnd()) {
      char16_t c = text_[pos_++];
      if (c == u'"') return out;
      if (c != u'\\') {
        out.push_back(c);
        continue;
      }
      // A backslash as the last unit falls through to the unterminated failure.
      if (atEnd()) break;
      char16_t e = text_[pos_++];
      switch (e) {
        case u'n': out.push_back(u'\n'); break;
        case u't': out.push_back(u'\t'); break;
        case u'r': out.push_back(u'\r'); break;
        case u'U':
        case u'u': {
          // Up to four hex digits name one UTF-16 unit.
          unsigned value = 0;
          int digits = 0;
          while (digits < 4 && hexValue(peek()) >= 0) {
            value = value * 16 + static_cast<unsigned>(hexValue(peek()));
            ++pos_;
            ++digits;
          }
          if (digits == 0) return std::nullopt;
          out.push_back(static_cast<char16_t>(value));
          break;
        }
        default: out.push_back(e); break;  // \" \\ \' and any other character stand for themselves
      }
    }
    return std::nullopt;  // unterminated
  }

  std::u16string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

StringsTable parseStringsText(std::u16string_view text) { return Parser(text).parse(); }

namespace {

void reportSkipped(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "localized strings file %s skipped: %s\n", path.c_str(), why.c_str());
}

std::string tooLarge() { return "larger than " + std::to_string(kMaxStringsFileBytes) + " bytes"; }

// The file's bytes, or nothing. Only a regular file is opened: a FIFO would
// block the open until a writer came, a device like /dev/zero never ends.
std::optional<std::string> readRegularFile(const std::string& path) {
  struct stat info;
  // stat follows symlinks, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &info) != 0) {
    // No table for this language: the usual case, nothing to say.
    if (errno != ENOENT && errno != ENOTDIR) reportSkipped(path, std::strerror(errno));
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    reportSkipped(path, "not a regular file");
    return std::nullopt;
  }
  // Non-blocking and checked again once open: the file may have been replaced
  // in between.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
    reportSkipped(path, std::strerror(errno));
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    reportSkipped(path, "not a regular file");
    return std::nullopt;
  }
  // The declared size is checked first, so an oversized file is rejected without reading it.
  if (info.st_size > static_cast<off_t>(kMaxStringsFileBytes)) {
    reportSkipped(path, tooLarge());
    return std::nullopt;
  }
  // The size may change while reading (or be given as 0, as in /proc): the
  // bound holds for the bytes actually read.
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    // At most one byte past the limit is ever read. For example, after 1048570 bytes the next read
    // asks for min(65536, 7) = 7 bytes, and a longer file shows 1048577 bytes and is rejected.
    const std::size_t wanted = std::min(sizeof buffer, kMaxStringsFileBytes + 1 - bytes.size());
    const ssize_t n = ::read(file.get(), buffer, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reportSkipped(path, std::strerror(errno));
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxStringsFileBytes) {
      reportSkipped(path, tooLarge());
      return std::nullopt;
    }
  }
  return bytes;
}

// Why decoded UTF-16 is not text: empty when every surrogate is paired.
std::string loneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    // U16_NEXT has already stepped past the lone unit, so i - 1 is its index. In "a", D800, "b",
    // the lone surrogate is reported at unit 1.
    if (U_IS_SURROGATE(c)) return "not valid UTF-16: a lone surrogate at unit " + std::to_string(i - 1);
  }
  return {};
}

}  // namespace

StringsTable readStringsFile(const std::string& path) {
  std::optional<std::string> bytes = readRegularFile(path);
  if (!bytes) return {};
  const auto* data = reinterpret_cast<const UInt8*>(bytes->data());
  // A mark in either byte order selects UTF-16, and decodeUTF16 then uses the mark to choose the
  // byte order. Otherwise external UTF-8 is assumed, with a leading signature dropped.
  bool utf16 = bytes->size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
  std::optional<std::u16string> text =
      decodeBytes(data, bytes->size(), utf16 ? kCFStringEncodingUTF16 : kCFStringEncodingUTF8, true);
  // Every caption falls back to the next language then: say why.
  if (!text) {
    reportSkipped(path, !utf16                    ? "not valid UTF-8"
                        : bytes->size() % 2 != 0 ? "not valid UTF-16: an odd number of bytes"
                                                 : "not valid UTF-16");
    return {};
  }
  // decodeUTF16 only copies units, so surrogate pairing has to be checked here.
  if (utf16) {
    if (const std::string why = loneSurrogate(*text); !why.empty()) {
      reportSkipped(path, why);
      return {};
    }
  }
  return parseStringsText(*text);
}

}  // namespace macos::cf
