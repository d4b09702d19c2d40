#include <gtest/gtest.h>

#include "runtime/string.h"
#include "runtime/string_record.h"

using namespace qx;

namespace {

String utf16Of(const String& s) { return ConvertEncoding(s, Encodings::UTF16); }

TEST(Strings, CountAndCutInTheUnitsOfTheEncoding) {
  // "a", U+1D400 (two UTF-16 units, four UTF-8 bytes), "é", "b"
  const String s("a\xF0\x9D\x90\x80\xC3\xA9" "b");
  EXPECT_EQ(Len(s), 4);
  EXPECT_EQ(LenB(s), 8);
  EXPECT_EQ(Len(utf16Of(s)), 5);
  EXPECT_EQ(Len(utf16Of(Left(s, 2))), 3);
  EXPECT_EQ(Mid(s, 2, 1), String("\xF0\x9D\x90\x80"));
  EXPECT_EQ(Mid(s, 3), String("\xC3\xA9" "b"));
  EXPECT_EQ(Mid(s, 9, 1), String(""));
  EXPECT_EQ(Left(s, 0), String(""));
  EXPECT_EQ(Len(Left(utf16Of(s), 2)), 2);  // UTF-16 cuts count code units
}

TEST(Strings, ComparisonIsExactCodePointForCodePoint) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"K", "\xE2\x84\xAA", false},          // KELVIN SIGN is not K
      {"\xCE\xA9", "\xE2\x84\xA6", false},   // OMEGA is not OHM SIGN
      {"abc", "ABC", false},
      {"", "", true},
      {"\xC3\xA9", "e\xCC\x81", false},      // no canonical equivalence
      {"same", "same", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(String(c.a) == String(c.b), c.equal) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(String("abc"), ConvertEncoding(String("abc"), Encodings::UTF16));
  EXPECT_EQ(String(), String(""));
}

TEST(Strings, ReplaceAllReplacesExactlyTheGivenText) {
  const String text("K\xE2\x84\xAAk\xE2\x84\xAA");
  EXPECT_EQ(ReplaceAll(text, String("\xE2\x84\xAA"), String("#")), String("K#k#"));
  EXPECT_EQ(ReplaceAll(text, String(""), String("#")), text);
  // A UTF-16 source keeps its encoding.
  const String replaced = ReplaceAll(utf16Of(text), String("K"), String("x"));
  EXPECT_EQ(replaced.encoding(), Encodings::UTF16);
  EXPECT_EQ(replaced, String("x\xE2\x84\xAAk\xE2\x84\xAA"));
}

TEST(Strings, ConversionsAcrossEncodings) {
  const String e = String::fromBytes("\x8E", Encodings::MacRoman);  // é in MacRoman
  EXPECT_EQ(e, String("\xC3\xA9"));
  EXPECT_EQ(ConvertEncoding(String("\xC3\xA9"), Encodings::WindowsLatin1).bytes(), "\xE9");
  EXPECT_EQ(String::fromBytes("ab", Encodings::ASCII) + String("\xC3\xA9"), String("ab\xC3\xA9"));
  EXPECT_EQ(Str(0), String("0"));
  EXPECT_EQ(Str(-1120), String("-1120"));
  // Invalid UTF-8 reads as U+FFFD, one per maximal invalid sequence.
  EXPECT_EQ(String("a\xFF\xE3\x81" "b").codePoints(), (std::u32string{U'a', 0xFFFD, 0xFFFD, U'b'}));
  EXPECT_EQ(Len(String("a\xFF\xE3\x81" "b")), 4);
}

TEST(Strings, RecordsAreReleased) {
  const auto before = liveStringRecords();
  {
    String a("abc");
    String b = a;
    String c = a + String("d");
    EXPECT_EQ(a.abi()->refCount, 2);
    EXPECT_EQ(c.abi()->buffer[0], 4);  // the length byte
  }
  EXPECT_EQ(liveStringRecords(), before);
}

}  // namespace
