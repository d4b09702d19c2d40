// UnicodeNormalize and RegExZQVGeneral through the real plug-ins.
#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/regex_zqv_general.h"
#include "app/unicode_normalize.h"
#include "checker_fixture.h"
#include "host/pending_exception.h"
#include "runtime/exception.h"
#include "runtime/message_box.h"

namespace {

using namespace qx;
using UnicodeNormalize::NFC;
using UnicodeNormalize::NFC_Safety;
using UnicodeNormalize::NFKC;

std::string utf8(std::u32string_view text) { return String::fromCodePoints(text).utf8(); }

class Normalization : public ::testing::Test {
 protected:
  void SetUp() override { quelba::test::startChecker(); }
};

TEST_F(Normalization, FormsOfTheEdgeCases) {
  struct Case {
    std::u32string text, nfc, safety, nfkc;
  } cases[] = {
      {U"", U"", U"", U""},
      {U"abc/def", U"abc/def", U"abc/def", U"abc/def"},
      {U"\u2126", U"\u03A9", U"\u2126", U"\u03A9"},
      {U"e\u0301\u2126", U"\u00E9\u03A9", U"\u00E9\u2126", U"\u00E9\u03A9"},
      {U"A\u0340", U"\u00C0", U"A\u0340", U"\u00C0"},
      {U"a\u0340\u0316", U"\u00E0\u0316", U"a\u0340\u0316", U"\u00E0\u0316"},
      {U"\uF900\u8C48", U"\u8C48\u8C48", U"\uF900\u8C48", U"\u8C48\u8C48"},
      {U"\u212A\u212Ak", U"KKk", U"\u212A\u212Ak", U"KKk"},
      {U"\U0001D15E\U0002F800", U"\U0001D157\U0001D165\u4E3D", U"\U0001D15E\U0002F800",
       U"\U0001D157\U0001D165\u4E3D"},
      {U"Kk", U"Kk", U"Kk", U"Kk"},
  };
  for (const auto& c : cases) {
    const String text = String::fromCodePoints(c.text);
    EXPECT_EQ(NFC(text).utf8(), utf8(c.nfc)) << utf8(c.text);
    EXPECT_EQ(NFC_Safety(text).utf8(), utf8(c.safety)) << utf8(c.text);
    EXPECT_EQ(NFKC(text).utf8(), utf8(c.nfkc)) << utf8(c.text);
  }
}

// What the protected NFC must be, computed straight with ICU: NFC of the runs
// between protected characters, the protected characters kept.
std::u32string referenceProtectedNFC(const std::u32string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeSet protectedSet(icu::UnicodeString::fromUTF8(UnicodeNormalize::kProtectedClass), status);
  std::u32string out, run;
  auto flush = [&] {
    icu::UnicodeString s = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(run.data()),
                                                          static_cast<int32_t>(run.size()));
    icu::UnicodeString n = nfc->normalize(s, status);
    std::u32string u(static_cast<std::size_t>(n.countChar32()), U'\0');
    n.toUTF32(reinterpret_cast<UChar32*>(u.data()), static_cast<int32_t>(u.size()), status);
    out += u;
    run.clear();
  };
  for (char32_t c : text) {
    if (protectedSet.contains(static_cast<UChar32>(c))) {
      flush();
      out.push_back(c);
    } else {
      run.push_back(c);
    }
  }
  flush();
  EXPECT_TRUE(U_SUCCESS(status));
  return out;
}

TEST_F(Normalization, TokensNeverComeBackAsOtherCharacters) {
  // Eleven distinct protected characters, each followed by digits: token 1
  // followed by "0" must not read as token 10.
  std::u32string many;
  const char32_t protectedChars[] = {0x2126, 0x212A, 0x212B, 0xF900, 0xF901, 0xF902,
                                     0xF903, 0xF904, 0xF905, 0xF906, 0xF907, 0xF908};
  for (char32_t c : protectedChars) {
    many.push_back(c);
    many += U"0123";
  }
  // A text that already holds a token's text, and the escape's text.
  const std::u32string placeholder = String(UnicodeNormalize::kPlaceholder).codePoints();
  const std::u32string holdsToken = U"x" + placeholder + U"0" + U"\u2126" + placeholder + U"E]" + placeholder;
  for (const std::u32string& text : {many, holdsToken}) {
    EXPECT_EQ(NFC_Safety(String::fromCodePoints(text)).codePoints(), referenceProtectedNFC(text)) << utf8(text);
  }
}

TEST_F(Normalization, ProtectedNFCMatchesAnIndependentComputation) {
  // Strings drawn from protected characters, combining marks, digits, the
  // placeholder's characters, ASCII and supplementary characters.
  const std::u32string pool = U"\u2126\u212A\u0340\u0344\u0F73\uF900\uFA10\U0001D15E\U0002F800\U0002FA1D"
                              U"\u0301\u0316\u0300\u0327\u3099"
                              U"0123456789"
                              U"[]\U00010417\u21DC\u304A\u3057\u308A\u263AE"
                              U"aAeKk/ .\u00E9"
                              U"\U0001D400\U0001F600\u1100\u1161";
  std::mt19937 random(20261212);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 1500; ++round) {
    std::u32string text;
    for (int n = length(random); n > 0; --n) text.push_back(pool[pick(random)]);
    ASSERT_EQ(NFC_Safety(String::fromCodePoints(text)).codePoints(), referenceProtectedNFC(text))
        << "round " << round << ": " << utf8(text);
  }
}

TEST_F(Normalization, ProtectedNFCReadsEveryEncodingAsItsCharacters) {
  // The same characters in other encodings, and bytes that are not well-formed
  // UTF-8 (read as U+FFFD, as everywhere in the framework).
  const std::u32string text = U"a\u2126\u0301e\u0301\U0002F800x\u212Bo\u0308";
  struct Case {
    const char* name;
    String input;
  } cases[] = {
      {"UTF-16", ConvertEncoding(String::fromCodePoints(text), Encodings::UTF16)},
      {"UTF-32", ConvertEncoding(String::fromCodePoints(text), Encodings::UTF32)},
      // Bytes that the plug-in and the framework count as different numbers of characters.
      {"stray continuation byte before a protected character",
       String::fromBytes("\x80\xE2\x84\xA6" "e\xCC\x81", Encodings::UTF8)},
      {"cut sequence before a protected character",
       String::fromBytes("\xE2\x84\xE2\x84\xAB\xE2\x84\xAB", Encodings::UTF8)},
      {"MacRoman", String::fromBytes("e\xAB\xBD", Encodings::MacRoman)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NFC_Safety(c.input).codePoints(), referenceProtectedNFC(c.input.codePoints())) << c.name;
  }
}

TEST_F(Normalization, EmptyStringsCallNoPlugIn) {
  // Every call into a plug-in ends by throwing the exception pending after
  // it: with one pending before, any call would throw it (and use it up).
  Ref<RuntimeException> sentinel = makeException("RuntimeException");
  sentinel->Message = String("a plug-in was called");
  const std::pair<const char*, std::function<String()>> calls[] = {
      {"NFC_Safety(nil)", [] { return NFC_Safety(String()); }},
      {"NFC_Safety(\"\")", [] { return NFC_Safety(String("")); }},
      {"NFC(\"\")", [] { return NFC(String("")); }},
      {"NFKC(\"\")", [] { return NFKC(String("")); }},
      {"Normalize(nil, 3)", [] { return UnicodeNormalize::Normalize(String(), 3); }},
      {"MatchStr(\"\", \"a\")", [] { return RegExZQVGeneral::RegExZQV_MatchStr(String(""), String("a"), 0, false); }},
  };
  RegExZQVGeneral::r.reset();
  for (const auto& [name, call] : calls) {
    host::setPendingException(sentinel);
    String result("not answered");
    EXPECT_NO_THROW(result = call()) << name;
    EXPECT_EQ(result, String("")) << name;
    EXPECT_EQ(host::takePendingException(), sentinel) << name;
  }
  EXPECT_FALSE(RegExZQVGeneral::r);
}

class FirstMatch : public Normalization {
 protected:
  void SetUp() override {
    Normalization::SetUp();
    previous_ = setMessageBoxPresenter([this](const String& m) { shown_.push_back(m.utf8()); });
  }
  void TearDown() override { setMessageBoxPresenter(previous_); }
  std::vector<std::string> shown_;
  MessageBoxPresenter previous_;
};

TEST_F(FirstMatch, AnswersTheFirstMatchOrNothing) {
  // In this order: searches in a row with one pattern go on with one object,
  // so each row also checks that what the previous rows left behind (the
  // pattern, the case, the text and where its last match was) is not reused
  // where it no longer applies.
  struct Case {
    const char* text;
    const char* pattern;
    std::int32_t start;  // characters
    bool caseLess;
    const char* match;
  } cases[] = {
      {"", "(", 0, false, ""},                                           // empty text: no compile, no message
      {"abc", "", 0, false, ""},                                         // empty pattern
      {"\xC3\xA9\xC3\xA9x", "x", 0, false, "x"},                         // after characters of two bytes each
      {"ab\xF0\xAF\xA0\x80" "c", "[\\x{2F800}]", 0, false, "\xF0\xAF\xA0\x80"},  // a character above U+FFFF
      {"abc", "z*", 0, false, ""},                                       // only the empty string matches
      {"Kk\xE2\x84\xAA", UnicodeNormalize::kProtectedClass, 0, false, "\xE2\x84\xAA"},
      {"Kk", UnicodeNormalize::kProtectedClass, 0, false, ""},
      // One text walked from match to match, back to its start, then others.
      {"a1\xC3\xA9" "b2\xF0\x9F\x98\x80" "c3", "[a-z]\\d", 0, false, "a1"},
      {"a1\xC3\xA9" "b2\xF0\x9F\x98\x80" "c3", "[a-z]\\d", 2, false, "b2"},
      {"a1\xC3\xA9" "b2\xF0\x9F\x98\x80" "c3", "[a-z]\\d", 5, false, "c3"},
      {"a1\xC3\xA9" "b2\xF0\x9F\x98\x80" "c3", "[a-z]\\d", 8, false, ""},
      {"a1\xC3\xA9" "b2\xF0\x9F\x98\x80" "c3", "[a-z]\\d", 1, false, "b2"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80z9y8", "[a-z]\\d", 3, false, "y8"},
      {"A1b2", "[a-z]\\d", 0, true, "A1"},
      {"A1b2", "[a-z]\\d", 0, false, "b2"},
      {"A1b2", "[A-Z]\\d", 1, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegExZQVGeneral::RegExZQV_MatchStr(String(c.text), String(c.pattern), c.start, c.caseLess).utf8(),
              c.match)
        << c.text << " " << c.pattern << " from " << c.start;
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(FirstMatch, AnObjectMadeOutsideASearchIsNotTakenForTheSearchBefore) {
  using RegExZQVGeneral::RegExZQV_MatchStr;
  EXPECT_EQ(RegExZQV_MatchStr(String("A1b2"), String("[a-z]\\d"), 0, false).utf8(), "b2");
  RegExZQVGeneral::makeRegExZQV(true, false);  // caseless, nothing compiled
  EXPECT_EQ(RegExZQV_MatchStr(String("A1b2"), String("[a-z]\\d"), 0, false).utf8(), "b2");
  RegExZQVGeneral::r.reset();
  EXPECT_EQ(RegExZQV_MatchStr(String("A1b2"), String("[a-z]\\d"), 0, false).utf8(), "b2");
}

TEST_F(FirstMatch, APatternThatDoesNotCompileShowsOneMessagePerCall) {
  for (int call = 1; call <= 2; ++call) {
    EXPECT_EQ(RegExZQVGeneral::RegExZQV_MatchStr(String("abc"), String("(a"), 0, false), String(""));
    ASSERT_EQ(shown_.size(), static_cast<std::size_t>(call));
    EXPECT_EQ(shown_.back().rfind("RegEx Error: \n", 0), 0u) << shown_.back();
    EXPECT_GT(shown_.back().size(), std::string("RegEx Error: \n").size());
  }
  EXPECT_TRUE(RegExZQVGeneral::r);  // the failed object stays
  EXPECT_EQ(RegExZQVGeneral::RegExZQV_MatchStr(String("abc"), String("b"), 0, false).utf8(), "b");
}

}  // namespace
