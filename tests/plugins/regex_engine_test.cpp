// The RegExZQV engine on its own: options, byte starts, character offsets.
#include "regex_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "protected_class.h"

namespace {

using zqv_regex::CompileOption;
using zqv_regex::RegexEngine;

// The configuration the checker uses for every search.
RegexEngine CheckerEngine(bool caseLess = false) {
  // Every option is set explicitly, so the cases do not rest on the engine's defaults.
  RegexEngine engine(0);
  engine.SetOption(CompileOption::CaseLess, caseLess);
  engine.SetOption(CompileOption::Multiline, true);
  engine.SetOption(CompileOption::Ungreedy, false);
  engine.SetOption(CompileOption::NewLineAny, true);
  engine.SetOption(CompileOption::UnicodeCodePoints, false);
  return engine;
}

// start counts bytes, while matchStart and matchEnd count characters. For example, in
// AfterMultiByteCharacters, é é あ take 2+2+3 = 7 bytes but only 3 characters, so x is found at
// characters 3 to 4.
struct MatchCase {
  const char* name;
  std::string pattern;
  std::string text;
  int start;
  bool caseLess;
  int expectedCount;  // > 0: a match; 0: none (the engine answers 0 or less)
  int matchStart;     // characters, when a match is expected
  int matchEnd;
};

class RegexMatch : public testing::TestWithParam<MatchCase> {};

// When no match is expected, the count only has to be 0 or less. The whole-match start must then
// read -1.
TEST_P(RegexMatch, AnswersCountAndCharacterOffsets) {
  const MatchCase& c = GetParam();
  RegexEngine engine = CheckerEngine(c.caseLess);
  ASSERT_TRUE(engine.Compile(c.pattern)) << engine.CompileError();
  const int count = engine.Execute(c.text, c.start);
  if (c.expectedCount == 0) {
    EXPECT_LE(count, 0);
    EXPECT_EQ(engine.OffsetCharacters(0), -1);
    return;
  }
  EXPECT_EQ(count, c.expectedCount);
  EXPECT_EQ(engine.OffsetCharacters(0), c.matchStart);
  EXPECT_EQ(engine.OffsetCharacters(1), c.matchEnd);
}

// Each name becomes the test's suffix, so names must stay unique and usable as identifiers. In
// GroupCount, the count is 4 (whole match plus three groups) even though group 2 is unset. In
// StartIsByteOffset, byte 2 of "éaé" is the "a", so the match is the second é at characters 2 to
// 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexMatch,
    testing::Values(
        MatchCase{"AfterMultiByteCharacters", "x", "\u00e9\u00e9\u3042x", 0, false, 1, 3, 4},
        MatchCase{"SupplementaryIsOneCharacter", kProtectedClass, "ab\U0002F800c", 0, false, 1, 2, 3},
        MatchCase{"ProtectedClassFindsOhm", kProtectedClass, "/tmp/\u2126", 0, false, 1, 5, 6},
        MatchCase{"ProtectedClassCaseSensitiveNoK", kProtectedClass, "Kk", 0, false, 0, 0, 0},
        MatchCase{"ProtectedClassFindsKelvinNotK", kProtectedClass, "Kk\u212a", 0, false, 1, 2, 3},
        MatchCase{"CaseLessFoldsKelvin", kProtectedClass, "xk", 0, true, 1, 1, 2},
        MatchCase{"EmptyMatch", "(?:)", "abc", 0, false, 1, 0, 0},
        MatchCase{"StartIsByteOffset", "\u00e9", "\u00e9a\u00e9", 2, false, 1, 2, 3},
        MatchCase{"StartAtEndMatchesEmpty", "$", "ab", 2, false, 1, 2, 2},
        MatchCase{"NegativeStart", "a", "a", -1, false, 0, 0, 0},
        MatchCase{"StartPastEnd", "a", "a", 2, false, 0, 0, 0},
        MatchCase{"InvalidUTF8TextMatchesValidPart", "b", "a\xff\xfe" "b", 0, false, 1, 3, 4},
        MatchCase{"InvalidUTF8TextWithoutMatch", "z", "\xc3(\xff", 0, false, 0, 0, 0},
        MatchCase{"NewLineAnyAnchorsAtLineSeparator", "^b", "a\u2028b", 0, false, 1, 2, 3},
        MatchCase{"GroupCount", "(a)(b)?(c)", "xac", 0, false, 4, 1, 3}),
    [](const testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

// Index 2n is group n's start and 2n+1 its end, both in characters. Index 6 is group 3's start: in
// "éac", c is character 2. Index 8 lies past the four reported pairs.
TEST(RegexEngine, UnsetGroupAndIndexesBeyondTheMatchAnswerMinusOne) {
  RegexEngine engine = CheckerEngine();
  ASSERT_TRUE(engine.Compile("(a)(b)?(c)"));
  ASSERT_EQ(engine.Execute("\u00e9ac", 0), 4);
  EXPECT_EQ(engine.OffsetCharacters(2), 1);   // group 1 starts after the é
  EXPECT_EQ(engine.OffsetCharacters(4), -1);  // group 2 took no part
  EXPECT_EQ(engine.OffsetCharacters(6), 2);
  EXPECT_EQ(engine.OffsetCharacters(8), -1);
  EXPECT_EQ(engine.OffsetCharacters(-1), -1);
}

// "(unclosed" is 9 characters long, so the error offset is its end. After a failed compile,
// Execute answers kNotCompiled. A later successful compile empties CompileError.
TEST(RegexEngine, FailedCompileSaysWhyAndLeavesNothingToExecute) {
  RegexEngine engine = CheckerEngine();
  EXPECT_FALSE(engine.Compile("(unclosed"));
  EXPECT_NE(engine.CompileError().find("missing closing parenthesis"), std::string::npos)
      << engine.CompileError();
  EXPECT_NE(engine.CompileError().find("offset 9"), std::string::npos) << engine.CompileError();
  EXPECT_EQ(engine.Execute("unclosed", 0), RegexEngine::kNotCompiled);

  EXPECT_TRUE(engine.Compile("ok"));
  EXPECT_TRUE(engine.CompileError().empty());
}

// Pattern bytes are checked as UTF-8 at compile time, even on a default-configured engine.
TEST(RegexEngine, InvalidUTF8PatternFailsToCompile) {
  RegexEngine engine;
  EXPECT_FALSE(engine.Compile("a\xff"));
  EXPECT_FALSE(engine.CompileError().empty());
}

// Each option is toggled alone on a fresh engine. Multiline is on only in the NewLineAny case,
// because "a$" needs it to match before the "\r" in the middle of the text. Ungreedy shortens "a+"
// over "aaa" from end 3 to end 1.
TEST(RegexEngine, OptionsTakeEffectAtTheNextCompile) {
  struct OptionCase {
    CompileOption option;
    std::string pattern;
    std::string text;
    int matchEndWithout;  // -1: no match
    int matchEndWith;
  };
  const OptionCase cases[] = {
      {CompileOption::CaseLess, "abc", "ABC", -1, 3},
      {CompileOption::Multiline, "^b", "a\nb", -1, 3},
      {CompileOption::Ungreedy, "a+", "aaa", 3, 1},
      {CompileOption::NewLineAny, "a$", "a\rb", -1, 1},
      {CompileOption::UnicodeCodePoints, "\\w", "\u00e9", -1, 1},
  };
  for (const OptionCase& c : cases) {
    for (bool on : {false, true}) {
      RegexEngine engine;
      engine.SetOption(CompileOption::Multiline, c.option == CompileOption::NewLineAny);
      engine.SetOption(c.option, on);
      EXPECT_EQ(engine.Option(c.option), on);
      ASSERT_TRUE(engine.Compile(c.pattern));
      const int expectedEnd = on ? c.matchEndWith : c.matchEndWithout;
      const int count = engine.Execute(c.text, 0);
      SCOPED_TRACE(c.pattern + (on ? " on" : " off"));
      if (expectedEnd < 0) {
        EXPECT_LE(count, 0);
      } else {
        EXPECT_GE(count, 1);
        EXPECT_EQ(engine.OffsetCharacters(1), expectedEnd);
      }
    }
  }
}

// A vector size of 3 leaves room for the whole match alone. Execute then answers 1 instead of 3,
// and group 1's start (index 2) reads -1.
TEST(RegexEngine, SmallVectorStillReportsAMatch) {
  RegexEngine engine(3);  // room for the whole match only
  ASSERT_TRUE(engine.Compile("(a)(b)"));
  EXPECT_EQ(engine.Execute("ab", 0), 1);
  EXPECT_EQ(engine.OffsetCharacters(1), 2);
  EXPECT_EQ(engine.OffsetCharacters(2), -1);
}

// Byte layout of text: a 0, é 1–2, b 3, 😀 4–7, c 8, あ 9–11, d 12, é 13–14, é 15–16, e 17, U+2F800
// 18–21, f 22, for a total of 23. So 14 lands inside a character, 23 is the end, and 25 and 27 lie
// past it. The null step is compared against an empty string.
TEST(RegexEngine, WalkingASharedTextCountsAsFromItsStart) {
  // Searches of one shared text, forward from match to match, back, from
  // inside a character, and in other texts (one with the same bytes): each
  // answers what a search of a fresh copy answers.
  const auto text = std::make_shared<const std::string>("a\u00e9b\U0001F600c\u3042d\u00e9\u00e9e\U0002F800f");
  const auto sameBytes = std::make_shared<const std::string>(*text);
  const auto other = std::make_shared<const std::string>("\u3042\u3042\u3042ab\u3042cd");
  struct Step {
    std::shared_ptr<const std::string> text;
    int start;  // bytes
  } steps[] = {{text, 0},      {text, 2},     {text, 4},  {text, 9},  {text, 13}, {text, 23},      {text, 0},
               {text, 12},     {text, 3},     {text, 2},  {other, 0}, {text, 13}, {sameBytes, 14}, {sameBytes, 1},
               {other, 10},    {text, 27},    {text, 25}, {text, 1},  {nullptr, 0}};
  RegexEngine walker = CheckerEngine();
  ASSERT_TRUE(walker.Compile("[a-z]."));
  for (const Step& step : steps) {
    RegexEngine fresh = CheckerEngine();
    ASSERT_TRUE(fresh.Compile("[a-z]."));
    const std::string copy = step.text ? *step.text : std::string();
    SCOPED_TRACE("start " + std::to_string(step.start));
    // The walker gets the shared pointer itself. sameBytes is a distinct object with equal bytes,
    // so holding the same contents must not be mistaken for being the same text.
    ASSERT_EQ(walker.Execute(step.text, step.start), fresh.Execute(copy, step.start));
    EXPECT_EQ(walker.OffsetCharacters(1), fresh.OffsetCharacters(1));
    EXPECT_EQ(walker.OffsetCharacters(0), fresh.OffsetCharacters(0));
    // MatchedText is non-null exactly when a match start exists.
    EXPECT_EQ(walker.MatchedText() != nullptr, fresh.OffsetCharacters(0) >= 0);
  }
}

// Only two things are checked: no crash, and that a reported match does not start before character
// 1.
TEST(RegexEngine, StartInsideACharacterDoesNotCrash) {
  RegexEngine engine = CheckerEngine();
  ASSERT_TRUE(engine.Compile("."));
  const int count = engine.Execute("\u00e9a", 1);  // byte 1 is inside é
  if (count >= 1) {
    EXPECT_GE(engine.OffsetCharacters(0), 1);
  }
}

}  // namespace
