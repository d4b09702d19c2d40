#include "app/unicode_normalize.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/plugin_entries.h"
#include "app/regex_zqv_general.h"
#include "runtime/array.h"
#include "runtime/exception.h"

namespace UnicodeNormalize {

using namespace qx;
namespace entries = app::entries;

const char* const kProtectedClass =
    "[\\x{0340}\\x{0341}\\x{0343}\\x{0344}\\x{0374}\\x{037E}\\x{0387}\\x{0958}-\\x{095F}"
    "\\x{09DC}\\x{09DD}\\x{09DF}\\x{0A33}\\x{0A36}\\x{0A59}-\\x{0A5B}\\x{0A5E}\\x{0B5C}"
    "\\x{0B5D}\\x{0F43}\\x{0F4D}\\x{0F52}\\x{0F57}\\x{0F5C}\\x{0F69}\\x{0F73}\\x{0F75}"
    "\\x{0F76}\\x{0F78}\\x{0F81}\\x{0F93}\\x{0F9D}\\x{0FA2}\\x{0FA7}\\x{0FAC}\\x{0FB9}"
    "\\x{1F71}\\x{1F73}\\x{1F75}\\x{1F77}\\x{1F79}\\x{1F7B}\\x{1F7D}\\x{1FBB}\\x{1FBE}"
    "\\x{1FC9}\\x{1FCB}\\x{1FD3}\\x{1FDB}\\x{1FE3}\\x{1FEB}\\x{1FEE}\\x{1FEF}\\x{1FF9}"
    "\\x{1FFB}\\x{1FFD}\\x{2000}\\x{2001}\\x{2126}\\x{212A}\\x{212B}\\x{2329}\\x{232A}"
    "\\x{2ADC}\\x{F900}-\\x{FA0D}\\x{FA10}\\x{FA12}\\x{FA15}-\\x{FA1E}\\x{FA20}\\x{FA22}"
    "\\x{FA25}\\x{FA26}\\x{FA2A}-\\x{FA6D}\\x{FA70}-\\x{FAD9}\\x{FB1D}\\x{FB1F}"
    "\\x{FB2A}-\\x{FB36}\\x{FB38}-\\x{FB3C}\\x{FB3E}\\x{FB40}\\x{FB41}\\x{FB43}\\x{FB44}"
    "\\x{FB46}-\\x{FB4E}\\x{1D15E}-\\x{1D164}\\x{1D1BB}-\\x{1D1C0}\\x{2F800}-\\x{2FA1D}]";

// "[", U+10417, U+21DC, U+304A, U+3057, U+308A, U+263A, "]"
const char* const kPlaceholder =
    "[\xF0\x90\x90\x97\xE2\x87\x9C\xE3\x81\x8A\xE3\x81\x97\xE3\x82\x8A\xE2\x98\xBA]";

namespace {

// A token is the placeholder, the index and a closing "]": with the terminator
// no token is the beginning of another (token 1 inside token 10). A
// placeholder already in the text is first turned into the escape, the
// placeholder followed by "E]", so that no text of the input reads as a token.
// "]" and "E" are base characters that NFC leaves alone and that compose with
// nothing, so the tokens still keep NFC from reaching across them.
constexpr std::string_view kEscapeEnd = "E]";
constexpr std::string_view kTokenEnd = "]";

void appendToken(std::string& out, std::int32_t index) {
  out += kPlaceholder;
  out += std::to_string(index);
  out += kTokenEnd;
}

// Appends `text` with every placeholder in it escaped.
void appendEscaped(std::string& out, std::string_view text) {
  const std::string_view placeholder = kPlaceholder;
  for (std::size_t at; (at = text.find(placeholder)) != std::string_view::npos;) {
    out += text.substr(0, at);
    out += placeholder;
    out += kEscapeEnd;
    text.remove_prefix(at + placeholder.size());
  }
  out += text;
}

// The index a token names when `text` begins with the rest of one (after its
// placeholder): the index written as Str writes it, then the terminator.
std::optional<std::int32_t> tokenIndexAt(std::string_view text, std::size_t& length) {
  const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
  if (digits == 0 || (digits > 1 && text[0] == '0') || text.substr(digits, kTokenEnd.size()) != kTokenEnd) {
    return std::nullopt;
  }
  std::int32_t index = 0;
  if (std::from_chars(text.data(), text.data() + digits, index).ec != std::errc{}) return std::nullopt;
  length = digits + kTokenEnd.size();
  return index;
}

// `text` with each token of an index below the count of `kept` turned back
// into that protected character, and each escape into the placeholder.
String restore(std::string_view text, const StringArray& kept) {
  const std::string_view placeholder = kPlaceholder;
  std::string out;
  out.reserve(text.size());
  for (std::size_t at; (at = text.find(placeholder)) != std::string_view::npos;) {
    out += text.substr(0, at);
    text.remove_prefix(at + placeholder.size());
    std::size_t length = 0;
    if (text.substr(0, kEscapeEnd.size()) == kEscapeEnd) {
      out += placeholder;
      text.remove_prefix(kEscapeEnd.size());
    } else if (auto index = tokenIndexAt(text, length); index && *index <= kept.ubound()) {
      out += kept.at(*index).bytes();
      text.remove_prefix(length);
    } else {
      out += placeholder;  // not a token of ours: left as it is
    }
  }
  out += text;
  return String(out);
}

}  // namespace

String Normalize(const String& s, std::int32_t form) {
  if (LenB(s) == 0) return String("");
  Ref<Object> cf = Ref<Object>::adopt(Object::fromABI(entries::NewCFStringZQV2(s.abi())));
  Ref<Object> n = Ref<Object>::adopt(Object::fromABI(entries::CFStringZQV_Normalize(cf->abi(), form)));
  return String::adopt(entries::CFStringZQV_Str(n->abi()));
}

String NFC(const String& s) { return Normalize(s, 2); }

String NFKC(const String& s) { return Normalize(s, 3); }

String NFC_Safety(const String& s) {
  if (LenB(s) == 0) return String("");
  // The characters of `s` as well-formed UTF-8: what the regular-expression
  // plug-in searches and counts in, so that its character offsets and ours
  // name the same characters whatever the encoding of `s`.
  const String text(s.utf8());
  const std::string_view bytes = text.bytes();
  const String protectedClass(kProtectedClass);

  // Protect, in one pass over the text: each protected character becomes the
  // token of its index, the distinct ones numbered in the order they first
  // appear; the text between them is copied with placeholders escaped. Each
  // search goes on from the end of the previous match.
  auto protectedList = make<StringArray>();
  std::unordered_map<std::string_view, std::int32_t> indexOf;
  std::string tokenText;
  tokenText.reserve(bytes.size() * 2);
  std::size_t copied = 0;
  std::int32_t from = 0;
  for (;;) {
    const String m = RegExZQVGeneral::RegExZQV_MatchStr(text, protectedClass, from, false);
    if (LenB(m) == 0) break;
    from = entries::RegExZQV_OffsetCharacters(RegExZQVGeneral::r->abi(), 1);
    const std::string_view found = text.characterBytes(from - Len(m), Len(m));
    const auto at = static_cast<std::size_t>(found.data() - bytes.data());
    appendEscaped(tokenText, bytes.substr(copied, at - copied));
    const auto [entry, isNew] = indexOf.try_emplace(found, protectedList->ubound() + 1);
    if (isNew) protectedList->append(m);
    appendToken(tokenText, entry->second);
    copied = at + found.size();
  }
  appendEscaped(tokenText, bytes.substr(copied));

  return restore(NFC(String(tokenText)).utf8(), *protectedList);
}

}  // namespace UnicodeNormalize
