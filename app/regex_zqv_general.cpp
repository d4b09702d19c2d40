#include "app/regex_zqv_general.h"

#include "app/plugin_entries.h"
#include "host/plugin_call.h"
#include "runtime/message_box.h"

namespace RegExZQVGeneral {

using namespace qx;
namespace entries = app::entries;

Ref<Object> r;

namespace {

// What the object in `r` was made and compiled for by the latest search; a
// search for the same goes on with that object, so that its pattern stays
// compiled and the plug-in, searching the same text again, goes on from the
// previous match instead of reading the text from its start.
struct CompiledSearch {
  WeakRef<Object> object;
  String pattern;
  bool caseLess = false;
};
CompiledSearch compiled;

bool readyFor(const String& pattern, bool caseLess) {
  return r && compiled.object.lock().get() == r.get() && compiled.caseLess == caseLess && compiled.pattern == pattern;
}

}  // namespace

void makeRegExZQV(bool caseLess, bool unicodeCodePoints) {
  r.reset();
  compiled = {};
  r = host::newPluginObject("RegExZQV");
  entries::RegExZQV_Constructor(r->abi(), 0);
  entries::RegExZQV_CompileOptionCaseLess_Set(r->abi(), caseLess);
  entries::RegExZQV_CompileOptionMultiline_Set(r->abi(), true);
  entries::RegExZQV_CompileOptionUngreedy_Set(r->abi(), false);
  entries::RegExZQV_CompileOptionNewLineAny_Set(r->abi(), true);
  entries::RegExZQV_CompileOptionUnicodeCodePoints_Set(r->abi(), unicodeCodePoints);
}

String RegExZQV_MatchStr(const String& text, const String& pattern, std::int32_t start, bool caseLess) {
  if (LenB(text) == 0 || LenB(pattern) == 0) return String("");
  if (!readyFor(pattern, caseLess)) {
    makeRegExZQV(caseLess, false);
    if (!entries::RegExZQV_Compile(r->abi(), pattern.abi())) {
      MsgBox(String("RegEx Error: ") + EndOfLine() + host::readStringField(*r, "ErrorMessage"));
      return String("");
    }
    compiled = {WeakRef<Object>(r), pattern, caseLess};
  }
  // The bytes of the first `start` characters, measured without copying them.
  const auto byteStart = static_cast<std::int32_t>(text.characterBytes(0, start).size());
  const std::int32_t n = entries::RegExZQV_Execute(r->abi(), text.abi(), byteStart);
  if (n < 1) return String("");
  const std::int32_t a = entries::RegExZQV_OffsetCharacters(r->abi(), 0);
  const std::int32_t e = entries::RegExZQV_OffsetCharacters(r->abi(), 1);
  return Mid(text, a + 1, e - a);
}

void r__Exit() {
  r.reset();
  compiled = {};
}

}  // namespace RegExZQVGeneral
