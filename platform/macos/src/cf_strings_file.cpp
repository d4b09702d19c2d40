#include "cf_strings_file.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "cf_string_encoding.h"

namespace macos::cf {
namespace {

class Parser {
 public:
  explicit Parser(std::u16string_view text) : text_(text) {}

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
      table[std::move(*key)] = std::move(*value);
    }
    return table;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char16_t peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : u'\0'; }
  bool accept(char16_t c) {
    if (atEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  void skipSpaceAndComments() {
    while (!atEnd()) {
      char16_t c = peek();
      if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == 0xFEFF) {
        ++pos_;
      } else if (c == u'/' && peek(1) == u'/') {
        while (!atEnd() && peek() != u'\n') ++pos_;
      } else if (c == u'/' && peek(1) == u'*') {
        std::size_t end = text_.find(u"*/", pos_ + 2);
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
    if (!accept(u'"')) return std::nullopt;
    std::u16string out;
    while (!atEnd()) {
      char16_t c = text_[pos_++];
      if (c == u'"') return out;
      if (c != u'\\') {
        out.push_back(c);
        continue;
      }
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

StringsTable readStringsFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto* data = reinterpret_cast<const UInt8*>(bytes.data());
  bool utf16 = bytes.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
  std::optional<std::u16string> text =
      decodeBytes(data, bytes.size(), utf16 ? kCFStringEncodingUTF16 : kCFStringEncodingUTF8, true);
  if (!text) return {};
  return parseStringsText(*text);
}

}  // namespace macos::cf
