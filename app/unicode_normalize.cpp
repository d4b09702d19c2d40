#include "app/unicode_normalize.h"

#include <string>
#include <unordered_set>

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
String token(std::int32_t index) { return String(kPlaceholder) + Str(index) + String("]"); }
String escapedPlaceholder() { return String(kPlaceholder) + String("E]"); }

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
  const String placeholder(kPlaceholder);
  const String protectedClass(kProtectedClass);
  String t = ReplaceAll(s, placeholder, escapedPlaceholder());

  // Protect: the distinct protected characters in the order they first
  // appear, each replaced everywhere by its token. The searches walk the
  // text as given, each from the end of the previous match, so that a text
  // with many protected characters is not searched again from its start for
  // each one.
  auto protectedList = make<StringArray>();
  std::unordered_set<std::string> seen;
  std::int32_t k = 0;
  std::int32_t from = 0;
  for (;;) {
    const String m = RegExZQVGeneral::RegExZQV_MatchStr(s, protectedClass, from, false);
    if (LenB(m) == 0) break;
    from = entries::RegExZQV_OffsetCharacters(RegExZQVGeneral::r->abi(), 1);
    if (!seen.insert(std::string(m.bytes())).second) continue;
    protectedList->append(m);
    t = ReplaceAll(t, m, token(k));
    k = k + 1;
  }

  String out = NFC(t);
  for (std::int32_t j = k - 1; j >= 0; --j) {
    out = ReplaceAll(out, token(j), protectedList->at(j));
  }
  return ReplaceAll(out, escapedPlaceholder(), placeholder);
}

}  // namespace UnicodeNormalize
