// CFString: encodings in and out, strictness, normalization, comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "macos/cf_ref.h"
#include "macos/cf_string.h"

using macos::CFRef;

namespace {

// Sizes a UTF-16 buffer to the string's length in code units and copies every unit out. Surrogate
// pairs therefore stay as two units.
std::u16string textOf(CFStringRef s) {
  std::u16string text(static_cast<std::size_t>(CFStringGetLength(s)), u'\0');
  CFStringGetCharacters(s, CFRangeMake(0, CFStringGetLength(s)), reinterpret_cast<UniChar*>(text.data()));
  return text;
}

// Builds a string straight from UTF-16 units, so tests can pass exact code units, including lone
// surrogates, with no encoding step.
CFRef<CFStringRef> make(std::u16string_view text) {
  return CFRef<CFStringRef>(CFStringCreateWithCharacters(
      nullptr, reinterpret_cast<const UniChar*>(text.data()), static_cast<CFIndex>(text.size())));
}

// Reinterprets the units as raw bytes in the machine's own order, 2 per UTF-16 unit. This is the
// byte form that kCFStringEncodingUTF16 without a byte order mark is expected to read.
std::string bytesOf(std::u16string_view units) { return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2); }

// The same for UTF-32, 4 bytes per unit.
std::string bytesOf(std::u32string_view units) { return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 4); }

// Everything but UTF-16 and UTF-32 in the native order; those come from helpers above.
struct EncodingCase {
  // Used as the parameter's test name, so it may contain only letters, digits and underscores.
  const char* name;
  CFStringEncoding encoding;
  // The encoded input, which is also the exact output expected back.
  std::string bytes;
  // The UTF-16 units the bytes must decode to.
  std::u16string text;
};

class EncodingRoundTrip : public testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingRoundTrip, BytesBecomeTheTextAndComeBackUnchanged) {
  const EncodingCase& c = GetParam();
  // The final false means the bytes are read without a byte order mark.
  CFRef<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()),
                                               static_cast<CFIndex>(c.bytes.size()), c.encoding, false));
  ASSERT_TRUE(s);
  EXPECT_EQ(textOf(s.get()), c.text);

  CFIndex used = -1;
  // Extra room filled with 0xAA makes stray writes past the reported length visible. Only the
  // first `used` bytes are compared.
  std::string out(c.bytes.size() + 8, '\xAA');
  CFIndex converted = CFStringGetBytes(s.get(), CFRangeMake(0, CFStringGetLength(s.get())), c.encoding, 0, false,
                                       reinterpret_cast<UInt8*>(out.data()), static_cast<CFIndex>(out.size()), &used);
  // The result counts UTF-16 units converted. For the UTF16 case, "h", U+00E9 and a surrogate pair
  // give 4.
  EXPECT_EQ(converted, CFStringGetLength(s.get()));
  EXPECT_EQ(out.substr(0, static_cast<std::size_t>(used)), c.bytes);

  // GetCString needs the text plus a terminator: exactly enough works, one byte less fails.
  if (c.bytes.find('\0') == std::string::npos && c.encoding != kCFStringEncodingUTF16 && c.encoding != kCFStringEncodingUTF32) {
    std::string buffer(c.bytes.size() + 1, '\xAA');
    ASSERT_TRUE(CFStringGetCString(s.get(), buffer.data(), static_cast<CFIndex>(buffer.size()), c.encoding));
    EXPECT_EQ(std::string(buffer.c_str()), c.bytes);
    // A size equal to the text length leaves no room for the terminator, so the call must fail.
    EXPECT_FALSE(CFStringGetCString(s.get(), buffer.data(), static_cast<CFIndex>(c.bytes.size()), c.encoding));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodingRoundTrip,
    testing::Values(EncodingCase{"ASCII", kCFStringEncodingASCII, "Abc ~", u"Abc ~"},
                    EncodingCase{"UTF8", kCFStringEncodingUTF8, "h\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", u"h\u00E9\u65E5\U0001F600"},
                    EncodingCase{"UTF8EmbeddedZero", kCFStringEncodingUTF8, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                    EncodingCase{"MacRoman", kCFStringEncodingMacRoman, "caf\x8E \xA5", u"caf\u00E9 \u2022"},
                    EncodingCase{"WindowsLatin1", kCFStringEncodingWindowsLatin1, "\x80 caf\xE9", u"\u20AC caf\u00E9"},
                    EncodingCase{"UTF16", kCFStringEncodingUTF16, bytesOf(u"h\u00E9\U0001F600"), u"h\u00E9\U0001F600"},
                    EncodingCase{"UTF32", kCFStringEncodingUTF32, bytesOf(U"h\u00E9\U0001F600"), u"h\u00E9\U0001F600"}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// Each malformed input must give null, not a string with replacement characters.
TEST(CFStringEncoding, BytesInvalidInTheEncodingMakeNoString) {
  struct Case {
    const char* what;
    CFStringEncoding encoding;
    std::string bytes;
  } cases[] = {
      {"truncated UTF-8", kCFStringEncodingUTF8, "ab\xC3"},
      {"bad continuation", kCFStringEncodingUTF8, "\xC3\x28"},
      {"overlong", kCFStringEncodingUTF8, "\xC0\xAF"},
      {"UTF-8 surrogate", kCFStringEncodingUTF8, "\xED\xA0\x80"},
      {"non-ASCII byte", kCFStringEncodingASCII, "ab\x80"},
      {"odd UTF-16", kCFStringEncodingUTF16, "abc"},
      {"UTF-32 beyond U+10FFFF", kCFStringEncodingUTF32, bytesOf(std::u32string(1, char32_t{0x110000}))},
      {"UTF-32 surrogate", kCFStringEncodingUTF32, bytesOf(std::u32string(1, char32_t{0xD800}))},
      {"UTF-32 partial unit", kCFStringEncodingUTF32, "abcde"},
      {"unknown encoding", 0x1234, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()),
                                            static_cast<CFIndex>(c.bytes.size()), c.encoding, false);
    EXPECT_EQ(s, nullptr);
    // Releasing null here relies on the null handling checked in the retain-count tests.
    CFRelease(s);
  }
  // CreateWithCString applies the same strict decoding: bytes that are not valid UTF-8 give null,
  // and so does a null pointer.
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "caf\xE9", kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
}

// With no loss byte available, CFStringGetCString fails when any character cannot be encoded,
// instead of substituting one.
TEST(CFStringEncoding, CharactersTheEncodingLacksFailInsteadOfBeingReplaced) {
  struct Case {
    const char* what;
    std::u16string text;
    CFStringEncoding encoding;
  } cases[] = {
      {"CJK in ASCII", u"a\u65E5", kCFStringEncodingASCII},
      {"CJK in MacRoman", u"a\u65E5", kCFStringEncodingMacRoman},
      {"S with caron in MacRoman", u"\u0160", kCFStringEncodingMacRoman},
      {"CJK in Windows Latin-1", u"\u65E5", kCFStringEncodingWindowsLatin1},
      {"lone surrogate in UTF-8", std::u16string(1, char16_t{0xD800}), kCFStringEncodingUTF8},
      {"lone surrogate in UTF-32", std::u16string(1, char16_t{0xDC00}), kCFStringEncodingUTF32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFRef<CFStringRef> s = make(c.text);
    char buffer[64];
    EXPECT_FALSE(CFStringGetCString(s.get(), buffer, sizeof buffer, c.encoding));
  }
}

TEST(CFStringEncoding, GetBytesStopsOrSubstitutesAtAMissingCharacterAndHonoursTheBufferSize) {
  CFRef<CFStringRef> s = make(u"a\u65E5b");
  UInt8 buffer[8] = {};
  CFIndex used = -1;
  // Loss byte 0 means stop at the first unencodable character. Only "a" is converted: 1 character
  // and 1 byte.
  EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 3), kCFStringEncodingASCII, 0, false, buffer, 8, &used), 1);
  EXPECT_EQ(used, 1);
  // Loss byte '?' replaces the missing character, so all 3 are converted into "a?b".
  EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 3), kCFStringEncodingASCII, '?', false, buffer, 8, &used), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(used)), "a?b");

  // Only whole characters: 4 bytes of room hold "a" and the three bytes of U+65E5, not "b".
  EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 3), kCFStringEncodingUTF8, 0, false, buffer, 4, &used), 2);
  // 1 byte for "a" plus 3 for the ideograph fills exactly 4.
  EXPECT_EQ(used, 4);
  // Measuring only.
  EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 3), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 3);
  // A null buffer only measures: 1 + 3 + 1 = 5 bytes for all 3 characters.
  EXPECT_EQ(used, 5);
  // A range beyond the string converts nothing.
  EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(2, 5), kCFStringEncodingUTF8, 0, false, buffer, 8, &used), 0);
}

TEST(CFStringEncoding, ExternalRepresentationCarriesAByteOrderMark) {
  CFRef<CFStringRef> s = make(u"hi");
  UInt8 buffer[16];
  CFIndex used = 0;
  // The true flag asks for the external form: a 2-byte byte order mark followed by 2 units of 2
  // bytes each gives 6.
  CFStringGetBytes(s.get(), CFRangeMake(0, 2), kCFStringEncodingUTF16, 0, true, buffer, 16, &used);
  ASSERT_EQ(used, 6);
  // Reading with the external flag consumes the mark instead of keeping it as text.
  CFRef<CFStringRef> back(CFStringCreateWithBytes(nullptr, buffer, used, kCFStringEncodingUTF16, true));
  EXPECT_EQ(textOf(back.get()), u"hi");

  // Swapped order is recognised by its mark.
  const UInt8 bigEndian[] = {0xFE, 0xFF, 0x00, 'o', 0x00, 'k'};
  // The FE FF mark selects big-endian order, whatever the machine's own order is.
  CFRef<CFStringRef> swapped(CFStringCreateWithBytes(nullptr, bigEndian, 6, kCFStringEncodingUTF16, true));
  EXPECT_EQ(textOf(swapped.get()), u"ok");
}

TEST(CFStringEncoding, CStringStopsAtTheFirstZeroAndMaximumSizesCoverEachEncoding) {
  // The literal holds 5 bytes, but the C-string reader stops at the first zero, so the length is
  // 2.
  CFRef<CFStringRef> s(CFStringCreateWithCString(nullptr, "ab\0cd", kCFStringEncodingASCII));
  EXPECT_EQ(CFStringGetLength(s.get()), 2);
  // The worst case per UTF-16 unit: 3 bytes in UTF-8, 4 in UTF-32, 1 in MacRoman. An encoding it
  // does not know reports kCFNotFound.
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF8), 30);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF32), 40);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingMacRoman), 10);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, 0x1234), kCFNotFound);
  char buffer[4];
  // A zero-size buffer cannot even hold the terminator.
  EXPECT_FALSE(CFStringGetCString(s.get(), buffer, 0, kCFStringEncodingUTF8));
}

TEST(CFStringNormalize, FormsFollowUnicode) {
  struct Case {
    CFStringNormalizationForm form;
    std::u16string input;
    std::u16string expected;
  } cases[] = {
      {kCFStringNormalizationFormC, u"e\u0301", u"\u00E9"},
      {kCFStringNormalizationFormD, u"\u00E9", u"e\u0301"},
      {kCFStringNormalizationFormC, u"\uFB01", u"\uFB01"},  // a compatibility ligature survives NFC
      {kCFStringNormalizationFormKC, u"\uFB01", u"fi"},
      {kCFStringNormalizationFormKD, u"\u2460", u"1"},
      {kCFStringNormalizationFormD, u"\uD55C", u"\u1112\u1161\u11AB"},
      // Supplementary: U+1D15E is excluded from composition, so NFC decomposes it.
      {kCFStringNormalizationFormC, u"\U0001D15E", u"\U0001D157\U0001D165"},
      {kCFStringNormalizationFormKC, u"\U0001D400", u"A"},
      // CJK compatibility ideograph U+2F800 becomes U+4E3D even under NFC.
      {kCFStringNormalizationFormC, u"\U0002F800", u"\u4E3D"},
  };
  for (const Case& c : cases) {
    // Normalization works only on mutable strings, so each input is copied into one first.
    CFRef<CFMutableStringRef> s(CFStringCreateMutableCopy(nullptr, 0, make(c.input).get()));
    CFStringNormalize(s.get(), c.form);
    EXPECT_EQ(textOf(s.get()), c.expected) << "form " << c.form;
  }
}

TEST(CFStringNormalize, LeavesImmutableStringsAndUnknownFormsAlone) {
  CFRef<CFStringRef> fixed = make(u"e\u0301");
  // An immutable string passed through a cast is left as it was.
  CFStringNormalize(const_cast<CFMutableStringRef>(fixed.get()), kCFStringNormalizationFormC);
  EXPECT_EQ(textOf(fixed.get()), u"e\u0301");
  CFRef<CFMutableStringRef> s(CFStringCreateMutableCopy(nullptr, 0, fixed.get()));
  // A form value outside the known ones also leaves the text unchanged.
  CFStringNormalize(s.get(), 7);
  EXPECT_EQ(textOf(s.get()), u"e\u0301");
}

// Without options, comparison is by UTF-16 code unit, so 'A' (0x41) sorts before 'a' (0x61). A
// shorter prefix sorts first.
TEST(CFStringCompare, ExactByDefaultAndFoldedWhenAsked) {
  struct Case {
    std::u16string a, b;
    CFStringCompareFlags options;
    CFComparisonResult expected;
  } cases[] = {
      {u"abc", u"abc", 0, kCFCompareEqualTo},
      {u"abc", u"abd", 0, kCFCompareLessThan},
      {u"b", u"abc", 0, kCFCompareGreaterThan},
      {u"ab", u"abc", 0, kCFCompareLessThan},
      {u"\u00E9", u"e\u0301", 0, kCFCompareGreaterThan},  // no normalization: code units differ
      {u"ABC", u"abc", 0, kCFCompareLessThan},
      {u"ABC", u"abc", kCFCompareCaseInsensitive, kCFCompareEqualTo},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFStringCompare(make(c.a).get(), make(c.b).get(), c.options), c.expected);
}

TEST(CFStringMutation, AppendGrowsOnlyMutableStringsAndCopiesOfThemStayPut) {
  CFRef<CFMutableStringRef> s(CFStringCreateMutable(nullptr, 0));
  CFStringAppend(s.get(), CFSTR("ab"));
  // Appending a string to itself must read the source before it grows: "ab" becomes "abab", not a
  // loop.
  CFStringAppend(s.get(), s.get());
  EXPECT_EQ(textOf(s.get()), u"abab");

  // The copy is a distinct object, so later changes to s do not reach it.
  CFRef<CFStringRef> copy(CFStringCreateCopy(nullptr, s.get()));
  EXPECT_NE(static_cast<const void*>(copy.get()), static_cast<const void*>(s.get()));
  CFStringAppend(s.get(), CFSTR("!"));
  EXPECT_EQ(textOf(copy.get()), u"abab");

  // An append forced onto the immutable copy through a cast is ignored.
  CFStringAppend(const_cast<CFMutableStringRef>(copy.get()), CFSTR("x"));
  EXPECT_EQ(textOf(copy.get()), u"abab");

  EXPECT_EQ(CFStringGetCharacterAtIndex(s.get(), 4), u'!');
  // Index 5 is one past the end of "abab!", and the test expects 0.
  EXPECT_EQ(CFStringGetCharacterAtIndex(s.get(), 5), 0);
}

// CFSTR gives one shared object per text, and releases do not free it.
TEST(CFStringConstant, SameTextGivesTheSameImmortalObject) {
  CFStringRef a = CFSTR("CFBundleIdentifier");
  EXPECT_EQ(a, CFSTR("CFBundleIdentifier"));
  CFRelease(a);
  CFRelease(a);
  EXPECT_EQ(textOf(a), u"CFBundleIdentifier");
  EXPECT_TRUE(CFEqual(a, make(u"CFBundleIdentifier").get()));
}

}  // namespace
