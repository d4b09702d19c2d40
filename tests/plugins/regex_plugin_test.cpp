// libZQVRegEx in the real host, driven the way the first-match module drives
// it: a new object, Constructor(0), the five options, Compile, Execute from
// byte 0, OffsetCharacters(0) and (1), ErrorMessage read as a field.
#include <gtest/gtest.h>

#include <string_view>

#include "app/plugin_entries.h"

#include <functional>
#include <string>
#include <variant>

#include "outside_plugins.h"
#include "protected_class.h"
#include "runtime/class_info.h"
#include "runtime/string_record.h"

namespace {

using plugin_tests::CallEntry;
using plugin_tests::RaisedMessage;
using plugin_tests::SetProperty;
using qx::Object;
using qx::Ref;
using qx::String;

// These strings are the keys passed to the entry lookup, so they are matched as spelled. For
// example, OffsetCharacters takes "Integer" with a capital I, unlike the others.
constexpr const char* kConstructor = "RegExZQV.Constructor(VecSize as integer = 0)";
constexpr const char* kCompile = "RegExZQV.Compile(pattern as string) as boolean";
constexpr const char* kExecute = "RegExZQV.Execute(text as string, start as integer = 0) as integer";
constexpr const char* kOffsetCharacters = "RegExZQV.OffsetCharacters(index as Integer) as integer";

class RegExPlugin : public testing::Test {
 protected:
  // LoadOutsidePlugins loads only once per process, so other suites calling it again cost nothing.
  static void SetUpTestSuite() { plugin_tests::LoadOutsidePlugins(); }

  // A configured object, as makeRegExZQV makes it.
  static Ref<Object> MakeRegEx(bool caseLess) {
    // The options are set before any Compile, because, as the engine tests show, options take
    // effect at the next compile.
    Ref<Object> regex = qx::host::newPluginObject("RegExZQV");
    CallEntry<void>(kConstructor, regex->abi(), std::int32_t{0});
    SetProperty("RegExZQV.CompileOptionCaseLess.Set", *regex, caseLess);
    SetProperty("RegExZQV.CompileOptionMultiline.Set", *regex, true);
    SetProperty("RegExZQV.CompileOptionUngreedy.Set", *regex, false);
    SetProperty("RegExZQV.CompileOptionNewLineAny.Set", *regex, true);
    SetProperty("RegExZQV.CompileOptionUnicodeCodePoints.Set", *regex, false);
    return regex;
  }
  static bool Compile(Object& regex, const String& pattern) {
    return CallEntry<bool>(kCompile, regex.abi(), pattern.abi());
  }
  static std::int32_t Execute(Object& regex, const String& text, std::int32_t start) {
    return CallEntry<std::int32_t>(kExecute, regex.abi(), text.abi(), start);
  }
  static std::int32_t Offset(Object& regex, std::int32_t index) {
    return CallEntry<std::int32_t>(kOffsetCharacters, regex.abi(), index);
  }
  static String ErrorMessage(Object& regex) {
    // readField answers a variant. std::get throws std::bad_variant_access if the field does not
    // hold a String.
    return std::get<String>(qx::host::readField(regex, "ErrorMessage"));
  }

  // RegExZQV_MatchStr with start 0: the text of the first match, "" for none.
  static String FirstMatch(const String& text, const String& pattern, bool caseLess) {
    Ref<Object> regex = MakeRegEx(caseLess);
    // A compile failure comes back as text, so a failing expectation prints the engine's reason.
    if (!Compile(*regex, pattern)) return String("compile failed: " + ErrorMessage(*regex).utf8());
    // Counts of 0 and negative error codes are both treated as no match.
    if (Execute(*regex, text, 0) < 1) return String("");
    const std::int32_t start = Offset(*regex, 0);
    const std::int32_t end = Offset(*regex, 1);
    // Offsets are 0-based characters, and Mid is 1-based. For example, x in "ééあ/x" spans
    // characters 4 to 5, giving Mid(text, 5, 1). An empty match spanning 0 to 0 gives Mid with
    // length 0, which is "".
    return qx::Mid(text, start + 1, end - start);
  }
};

TEST_F(RegExPlugin, FirstMatchCases) {
  struct Case {
    const char* name;
    std::string text;
    std::string pattern;
    bool caseLess;
    std::string expected;
  };
  const Case cases[] = {
      {"match after multi-byte characters", "\u00e9\u00e9\u3042/x", "x", false, "x"},
      {"protected character after multi-byte ones", "/\u00e9/\u2126", kProtectedClass, false, "\u2126"},
      {"U+2F800 is one character", "ab\U0002F800c", kProtectedClass, false, "\U0002F800"},
      {"supplementary before the match", "\U0001D400\U0001D400\u212b", kProtectedClass, false, "\u212b"},
      {"protected class matches neither K nor k", "Kk", kProtectedClass, false, ""},
      {"Kelvin sign found past K and k", "Kk\u212a", kProtectedClass, false, "\u212a"},
      {"caseless does fold", "k", "\\x{212A}", true, "k"},
      {"empty match reads as no match", "abc", "(?:)", false, ""},
      {"no match", "abc", "z", false, ""},
  };
  // The caseless case expects "\x{212A}" (the Kelvin sign) to match a plain "k" by case folding.
  // The case-sensitive cases expect the protected class to skip both K and k.
  for (const Case& c : cases) EXPECT_EQ(FirstMatch(String(c.text), String(c.pattern), c.caseLess).utf8(), c.expected) << c.name;
}

// ErrorMessage is nil before any compile and filled with UTF-8 text on a failure. A failed compile
// also leaves the offsets at -1.
TEST_F(RegExPlugin, FailedCompileFillsErrorMessageAndASuccessClearsIt) {
  Ref<Object> regex = MakeRegEx(false);
  EXPECT_TRUE(ErrorMessage(*regex).isNil());
  EXPECT_FALSE(Compile(*regex, String("[\\x{0340}")));
  const String message = ErrorMessage(*regex);
  EXPECT_NE(message.utf8().find("missing terminating ]"), std::string::npos) << message.utf8();
  EXPECT_EQ(message.encoding(), qx::Encodings::UTF8);
  EXPECT_EQ(Offset(*regex, 0), -1);

  EXPECT_FALSE(Compile(*regex, String("(")));  // replaces the earlier message
  EXPECT_NE(ErrorMessage(*regex).utf8().find("parenthesis"), std::string::npos);

  EXPECT_TRUE(Compile(*regex, String("a")));
  // A successful compile sets the field back to nil, not to an empty string.
  EXPECT_TRUE(ErrorMessage(*regex).isNil());
}

TEST_F(RegExPlugin, ExecuteStartsAtAByteOffsetAndRefusesOutsideTheText) {
  Ref<Object> regex = MakeRegEx(false);
  ASSERT_TRUE(Compile(*regex, String("\u00e9")));
  const String text("\u00e9a\u00e9");
  EXPECT_EQ(Execute(*regex, text, 0), 1);
  EXPECT_EQ(Offset(*regex, 0), 0);
  EXPECT_EQ(Execute(*regex, text, 2), 1);  // byte 2 is the "a"
  EXPECT_EQ(Offset(*regex, 0), 2);
  EXPECT_EQ(Offset(*regex, 1), 3);
  // The text is 5 bytes long, so start 5 is its end, where é cannot match, and -1 and 1000 lie
  // outside it. Each refused search also resets the offsets to -1.
  for (std::int32_t start : {-1, 5, 1000}) {
    EXPECT_LE(Execute(*regex, text, start), 0) << start;
    EXPECT_EQ(Offset(*regex, 0), -1);
  }
}

TEST_F(RegExPlugin, TextThatIsNotValidUTF8IsSearchedWithoutCrashing) {
  Ref<Object> regex = MakeRegEx(false);
  ASSERT_TRUE(Compile(*regex, String("b")));
  // Bytes: a, \xff, \xc3, (, b. Each invalid byte counts as one character, so b is found at
  // character 4.
  const String broken = String::fromBytes("a\xff\xc3(b", qx::Encodings::UTF8);
  EXPECT_EQ(Execute(*regex, broken, 0), 1);
  EXPECT_EQ(Offset(*regex, 0), 4);
}

TEST_F(RegExPlugin, TheSearchedStringIsReadAgainOnlyWhenItCouldHaveChanged) {
  // The object keeps the string of its last match (one reference) until a
  // search finds nothing, a compile, or its end; retagged in between, the
  // string is read again.
  Ref<Object> regex = MakeRegEx(false);
  ASSERT_TRUE(Compile(*regex, String("x")));
  const String text = String::fromBytes("\xC3\xA9x\xC3\xA9x", qx::Encodings::UTF8);
  // This is the baseline count before the object has searched this string.
  const std::int32_t references = text.abi()->refCount;
  auto retagged = [&](qx::TextEncoding encoding) {
    qx::retagStringRecord(text.abi(), encoding);
    Execute(*regex, text, 3);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::int32_t offset;  // OffsetCharacters(0) after it, -1 for no match
    std::int32_t kept;    // references the object holds after it
  } steps[] = {
      {"a match", [&] { Execute(*regex, text, 0); }, 1, 1},
      {"the next match", [&] { Execute(*regex, text, 3); }, 3, 1},
      {"no match", [&] { Execute(*regex, text, 6); }, -1, 0},
      {"a match again", [&] { Execute(*regex, text, 0); }, 1, 1},
      {"retagged as MacRoman", [&] { retagged(qx::Encodings::MacRoman); }, 2, 1},
      {"retagged back", [&] { retagged(qx::Encodings::UTF8); }, 3, 1},
      {"a compile", [&] { Compile(*regex, String("x")); }, -1, 0},
      {"a match after it", [&] { Execute(*regex, text, 0); }, 1, 1},
      {"another string", [&] { Execute(*regex, String("x"), 0); }, 0, 0},
      {"a match in the first again", [&] { Execute(*regex, text, 0); }, 1, 1},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(Offset(*regex, 0), step.offset) << step.what;
    // kept is the number of references the object adds on top of the baseline. It drops to 0 after
    // no match, after a compile, and when another string is searched.
    EXPECT_EQ(text.abi()->refCount, references + step.kept) << step.what;
  }
  // Releasing the object gives back its reference to the last matched string.
  regex.reset();
  EXPECT_EQ(text.abi()->refCount, references);
}

TEST_F(RegExPlugin, OptionGettersAnswerWhatWasSet) {
  Ref<Object> regex = MakeRegEx(true);
  const struct {
    const char* name;
    bool expected;
  } options[] = {{"CompileOptionCaseLess", true},     {"CompileOptionMultiline", true},
                 {"CompileOptionUngreedy", false},    {"CompileOptionNewLineAny", true},
                 {"CompileOptionUnicodeCodePoints", false}, {"CompileOptionUTF8", false}};
  // Getters take the property param just as setters do. CompileOptionUTF8 is never set by
  // MakeRegEx, so it is expected to read false.
  for (const auto& option : options) {
    const std::string getter = std::string("RegExZQV.") + option.name + ".Get";
    const auto param = qx::host::pluginPropertyParam(getter);
    ASSERT_TRUE(param) << getter;
    EXPECT_EQ(CallEntry<bool>(getter.c_str(), regex->abi(), *param), option.expected) << option.name;
  }
}

TEST_F(RegExPlugin, ExecuteWithoutACompiledPatternRaises) {
  Ref<Object> regex = MakeRegEx(false);
  // RaisedMessage returns "" when nothing is raised, so a missing exception fails the find as
  // well.
  EXPECT_NE(RaisedMessage([&] { Execute(*regex, String("a"), 0); }).find("no pattern"), std::string::npos);
}

TEST_F(RegExPlugin, ErrorMessageWrittenByTheHostIsReleasedWithTheObject) {
  // The field is the object's: whatever the host stores there goes with it.
  Ref<Object> regex = MakeRegEx(false);
  // A failed compile replaces the host-written string, and the object is responsible for releasing
  // that string.
  qx::host::writeField(*regex, "ErrorMessage", String("set from outside"));
  EXPECT_EQ(ErrorMessage(*regex).utf8(), "set from outside");
  EXPECT_FALSE(Compile(*regex, String("(")));
  EXPECT_NE(ErrorMessage(*regex).utf8(), "set from outside");
}

TEST(OutsidePluginBindings, EverySignatureTheApplicationBindsIsRegistered) {
  plugin_tests::LoadOutsidePlugins();
  // The application's own table, less the arrow (the framework's) and the
  // application extension (the process plug-in's).
  for (const char* signature : app::entries::kSignatures) {
    const std::string_view s = signature;
    if (s == "_" || s.rfind("PopupArrow.", 0) == 0 || s.rfind("application.", 0) == 0) continue;
    EXPECT_NE(RuntimeLookupPluginEntrypoint(signature), nullptr) << signature;
  }
}

}  // namespace
