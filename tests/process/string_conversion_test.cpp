// Host strings from bytes and back, and CoreFoundation strings.
#include <cstring>
#include <string>
#include <vector>

#include "macos/cf_ref.h"
#include "plugin_fixture.h"

namespace {

using quelba::test::FakeHost;

// Raw bytes of UTF-32 text in the machine's byte order, four per unit, so U"A" gives 4 bytes.
std::string utf32Bytes(const std::u32string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 4);
}
// The same for UTF-16, two bytes per unit.
std::string utf16Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}
std::string repeated(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

struct BuildCase {
  const char* name;
  std::string bytes;
  // The encoding tag passed in with the bytes.
  std::uint32_t encoding;
  std::string expectedBytes;
  // The tag the built string must end up with.
  std::uint32_t expectedEncoding;
};

class ZqvBuildUnicodeStringTest : public ZqvPluginTest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(ZqvBuildUnicodeStringTest, BuildsTheExpectedString) {
  const BuildCase& c = GetParam();
  // Takes the bytes, a signed 64-bit length and the encoding tag they are in.
  VELTstringStruct* built =
      glue->buildUnicodeString(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), c.encoding);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(FakeHost::bytes(built), c.expectedBytes);
  EXPECT_EQ(built->encoding, c.expectedEncoding);
  release(built);
  // Intermediate UTF-16 strings are released too.
  EXPECT_EQ(host.liveStrings(), 0u);
  // No host exception may be raised on any of these paths.
  EXPECT_TRUE(host.raised().empty());
}

const std::string kGrinning = "\xF0\x9F\x98\x80";  // U+1F600 in UTF-8

// An 8-bit encoding, or none, whose bytes are all below 0x80 is retagged ASCII, even with a zero
// byte; one high byte keeps the tag given. ASCII and UTF-8 tags are kept without checking the
// bytes. UTF-16 and UTF-32 come out as UTF-8. UTF-32 reads only whole 4-byte units, so 5 bytes
// give one character and 3 give an empty string. Code points above U+FFFF form surrogate pairs,
// and one past U+10FFFF becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Paths, ZqvBuildUnicodeStringTest,
    ::testing::Values(
        BuildCase{"MacRomanASCII", "abc", kVELTEncodingMacRoman, "abc", kVELTEncodingASCII},
        BuildCase{"LatinASCII", "abc", kVELTEncodingWindowsLatin1, "abc", kVELTEncodingASCII},
        BuildCase{"NoneASCII", "abc", kVELTEncodingNone, "abc", kVELTEncodingASCII},
        BuildCase{"ZeroByteIsASCII", std::string("a\0b", 3), kVELTEncodingMacRoman, std::string("a\0b", 3),
                  kVELTEncodingASCII},
        BuildCase{"HighByteKeepsEncoding", "ab\xE9", kVELTEncodingMacRoman, "ab\xE9", kVELTEncodingMacRoman},
        BuildCase{"HighByteKeepsNone", "\xE9", kVELTEncodingNone, "\xE9", kVELTEncodingNone},
        BuildCase{"ASCIITagIsNotTested", "ab\x80", kVELTEncodingASCII, "ab\x80", kVELTEncodingASCII},
        BuildCase{"UTF8IsNotTested", "abc", kVELTEncodingUTF8, "abc", kVELTEncodingUTF8},
        BuildCase{"UTF16BecomesUTF8", utf16Bytes(u"h\u00e9"), kVELTEncodingUTF16, "h\xC3\xA9", kVELTEncodingUTF8},
        BuildCase{"UTF32FifthByteIgnored", utf32Bytes(U"A") + "X", kVELTEncodingUTF32, "A", kVELTEncodingUTF8},
        BuildCase{"UTF32ShortGivesEmpty", "abc", kVELTEncodingUTF32, "", kVELTEncodingUTF8},
        BuildCase{"UTF32AboveBMPFormsPairs", utf32Bytes(U"a\U0001F600b"), kVELTEncodingUTF32, "a" + kGrinning + "b",
                  kVELTEncodingUTF8},
        BuildCase{"UTF32OutOfRangeIsReplaced", utf32Bytes(std::u32string(1, char32_t{0x110000})), kVELTEncodingUTF32,
                  "\xEF\xBF\xBD", kVELTEncodingUTF8},
        // 799 bytes: 199 code points, in the fixed buffer; 800 bytes: 200, on the heap.
        BuildCase{"UTF32Of799Bytes", utf32Bytes(std::u32string(199, U'\U0001F600')) + "xyz", kVELTEncodingUTF32,
                  repeated(kGrinning, 199), kVELTEncodingUTF8},
        BuildCase{"UTF32Of800Bytes", utf32Bytes(std::u32string(200, U'\U0001F600')), kVELTEncodingUTF32,
                  repeated(kGrinning, 200), kVELTEncodingUTF8}),
    [](const auto& info) { return std::string(info.param.name); });

// Zero, negative and 0x80000000 (just past the largest signed 32-bit value) lengths are refused,
// as is null data; builtStrings staying 0 shows refusal comes before any host string is made.
TEST_F(ZqvBuildUnicodeStringTest, RefusesBadLengthsAndNull) {
  const char text[] = "abc";
  EXPECT_EQ(glue->buildUnicodeString(text, 0, kVELTEncodingUTF8), nullptr);
  EXPECT_EQ(glue->buildUnicodeString(text, -1, kVELTEncodingUTF8), nullptr);
  EXPECT_EQ(glue->buildUnicodeString(text, 0x80000000LL, kVELTEncodingUTF8), nullptr);
  EXPECT_EQ(glue->buildUnicodeString(nullptr, 3, kVELTEncodingUTF8), nullptr);
  EXPECT_EQ(host.builtStrings(), 0);
}

// With the host's encoding entry hidden, the string keeps kVELTEncodingNone even though UTF-8 was
// asked for.
TEST_F(ZqvBuildUnicodeStringTest, WithoutEncodingEntryTheStringStaysAsBuilt) {
  host.hideEntry("VELTSetStringEncoding");
  VELTstringStruct* built = glue->buildUnicodeString("abc", 3, kVELTEncodingUTF8);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->encoding, kVELTEncodingNone);
  release(built);
}

// "PluginGetStringData" missing: the plug-in copies the bytes itself.
class ZqvStringDataFallbackTest : public ZqvPluginTest {
 protected:
  void SetUp() override {
    // Every getStringData in these tests then takes the plug-in's own copying path.
    load([](FakeHost& h) { h.hideEntry("PluginGetStringData"); });
  }
  void expectFourZeroBytesAfter(const VELTstringData& data) {
    const char* bytes = static_cast<const char*>(data.data);
    // Four zero bytes after the data end the text even for UTF-32, whose terminator is a whole
    // 4-byte unit.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[data.length + i], 0);
  }
};

struct DataCase {
  const char* name;
  std::string bytes;
  // The encoding the host string is tagged with.
  std::uint32_t stored;
  // The encoding asked of getStringData.
  std::uint32_t asked;
  bool ok;
  std::string expected;
};

class ZqvStringDataCaseTest : public ZqvStringDataFallbackTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(ZqvStringDataCaseTest, CopiesOrConverts) {
  const DataCase& c = GetParam();
  VELTstringStruct* string = host.newString(c.bytes, c.stored);
  VELTstringData data{};
  ASSERT_EQ(glue->getStringData(string, c.asked, &data), c.ok);
  if (c.ok) {
    EXPECT_EQ(std::string(static_cast<const char*>(data.data), static_cast<std::size_t>(data.length)), c.expected);
    // The data is tagged with the encoding asked for, even kVELTEncodingNone.
    EXPECT_EQ(data.encoding, c.asked);
    expectFourZeroBytesAfter(data);
    // The fallback copy is malloc'd, so the test frees it with std::free.
    std::free(const_cast<void*>(data.data));
  }
  release(string);
  EXPECT_EQ(host.liveStrings(), 0u);  // the converted copy is released
}

// Asking for no encoding returns the bytes as stored, asking for the stored encoding copies them,
// and asking for another converts them. Converting a lone 0xE9 with no tag to UTF-8 fails, and
// getStringData returns false.
INSTANTIATE_TEST_SUITE_P(
    Fallback, ZqvStringDataCaseTest,
    ::testing::Values(DataCase{"AsStored", "h\xC3\xA9llo", kVELTEncodingUTF8, kVELTEncodingNone, true, "h\xC3\xA9llo"},
                      DataCase{"OwnEncoding", "h\xC3\xA9", kVELTEncodingUTF8, kVELTEncodingUTF8, true, "h\xC3\xA9"},
                      DataCase{"Converted", "h\xC3\xA9", kVELTEncodingUTF8, kVELTEncodingUTF16, true,
                               utf16Bytes(u"h\u00e9")},
                      DataCase{"ConversionFails", "\xE9", kVELTEncodingNone, kVELTEncodingUTF8, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The fallback relies on the host's StringGetCString entry: hidden it fails, shown it works. A
// null string fails too.
TEST_F(ZqvStringDataFallbackTest, NeedsStringBytesAndLenB) {
  VELTstringStruct* string = host.newString("abc", kVELTEncodingASCII);
  VELTstringData data{};
  host.hideEntry("StringGetCString");
  EXPECT_FALSE(glue->getStringData(string, kVELTEncodingNone, &data));
  host.showEntry("StringGetCString");
  EXPECT_TRUE(glue->getStringData(string, kVELTEncodingNone, &data));
  // Frees the fallback copy taken just above.
  glue->disposeStringData(&data);
  EXPECT_FALSE(glue->getStringData(nullptr, kVELTEncodingNone, &data));
  release(string);
}

TEST_F(ZqvPluginTest, HostFillsStringDataWhenItCan) {
  VELTstringStruct* string = host.newString("abc", kVELTEncodingASCII);
  VELTstringData data{};
  ASSERT_TRUE(glue->getStringData(string, kVELTEncodingNone, &data));
  // The host counts its filled data as live until disposeStringData hands it back.
  EXPECT_EQ(host.liveStringData(), 1u);
  glue->disposeStringData(&data);
  EXPECT_EQ(host.liveStringData(), 0u);
  release(string);
}

std::u16string characters(CFStringRef string) {
  // Sizes the buffer to the CFString's length in UTF-16 units, then copies all of them.
  std::u16string out(static_cast<std::size_t>(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRangeMake(0, static_cast<CFIndex>(out.size())),
                        reinterpret_cast<UniChar*>(out.data()));
  return out;
}

struct ToCFCase {
  const char* name;
  // Set on the fake host before loading, choosing the older or newer path.
  double hostVersion;
  // When false, the host's VELTGetStringCFString entry is hidden.
  bool hostMakesCFString;
  std::string bytes;
  std::uint32_t encoding;
  std::u16string expected;
};

class ZqvToCFStringTest : public ZqvFreshPluginTest, public ::testing::WithParamInterface<ToCFCase> {};

TEST_P(ZqvToCFStringTest, MakesTheCFString) {
  const ToCFCase& c = GetParam();
  load([&](FakeHost& h) {
    h.setVersion(c.hostVersion);
    if (!c.hostMakesCFString) h.hideEntry("VELTGetStringCFString");
  });
  VELTstringStruct* string = host.newString(c.bytes, c.encoding);
  macos::CFRef<CFStringRef> cf(glue->toCFString(string));
  ASSERT_TRUE(cf);
  EXPECT_EQ(characters(cf.get()), c.expected);
  // toCFString borrows the host string: its count is still 1 afterwards.
  EXPECT_EQ(string->refCount, 1);  // borrowed
  // Any string data taken on the way has been disposed again.
  EXPECT_EQ(host.liveStringData(), 0u);
  release(string);
}

// The host's entry is used when present; otherwise the bytes are read. UTF-16 bytes are read in
// whole units, so "ab" plus "c" (5 bytes) gives "ab". Untagged bytes read as MacRoman, so 0xE9
// gives U+00C8. A 2011.0 host takes the path that reads the string record directly.
INSTANTIATE_TEST_SUITE_P(
    Routes, ZqvToCFStringTest,
    ::testing::Values(ToCFCase{"FromHost", 2013.03, true, "h\xC3\xA9", kVELTEncodingUTF8, u"h\u00e9"},
                      ToCFCase{"BytesUTF8", 2013.03, false, "h\xC3\xA9", kVELTEncodingUTF8, u"h\u00e9"},
                      ToCFCase{"BytesUTF16OddByteDropped", 2013.03, false, utf16Bytes(u"ab") + "c", kVELTEncodingUTF16,
                               u"ab"},
                      ToCFCase{"UntaggedIsMacRoman", 2013.03, false, "\xE9", kVELTEncodingNone, u"\u00c8"},
                      ToCFCase{"OlderHostReadsTheRecord", 2011.0, false, "h\xC3\xA9", kVELTEncodingUTF8, u"h\u00e9"},
                      ToCFCase{"OlderHostUTF16", 2011.0, false, utf16Bytes(u"xy"), kVELTEncodingUTF16, u"xy"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZqvPluginTest, NilStringGivesNoCFString) { EXPECT_EQ(glue->toCFString(nullptr), nullptr); }

// Without a lock entry there is no lock to undo: the reference stays.
TEST_F(ZqvFreshPluginTest, OlderHostWithoutLockEntryLeavesTheCountAlone) {
  // An older host with neither the CFString entry nor the lock entry.
  load([](FakeHost& h) {
    h.setVersion(2011.0);
    h.hideEntry("VELTGetStringCFString");
    h.hideEntry("VELTLockString");
  });
  VELTstringStruct* string = host.newString("abc", kVELTEncodingASCII);
  macos::CFRef<CFStringRef> cf(glue->toCFString(string));
  EXPECT_TRUE(cf);
  EXPECT_EQ(string->refCount, 1);
  release(string);
}

struct FromCFCase {
  const char* name;
  std::u16string text;
  std::string expected;
};

class ZqvFromCFStringTest : public ZqvPluginTest, public ::testing::WithParamInterface<FromCFCase> {};

TEST_P(ZqvFromCFStringTest, MakesAUTF8HostString) {
  const FromCFCase& c = GetParam();
  macos::CFRef<CFStringRef> cf(CFStringCreateWithCharacters(
      kCFAllocatorDefault, reinterpret_cast<const UniChar*>(c.text.data()), static_cast<CFIndex>(c.text.size())));
  // The CFString is borrowed; its retain count stays 1.
  VELTstringStruct* string = glue->fromCFString(cf.get());
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(FakeHost::bytes(string), c.expected);
  EXPECT_EQ(string->encoding, kVELTEncodingUTF8);
  EXPECT_EQ(CFGetRetainCount(cf.get()), 1);  // borrowed
  release(string);
}

// 99 and 100 units sit on either side of a length boundary; 100 three-byte characters give 300
// bytes; surrogate pairs join into 4-byte UTF-8 sequences.
INSTANTIATE_TEST_SUITE_P(Lengths, ZqvFromCFStringTest,
                         ::testing::Values(FromCFCase{"ASCIIIsTaggedUTF8", u"abc", "abc"},
                                           FromCFCase{"Units99", std::u16string(99, u'a'), std::string(99, 'a')},
                                           FromCFCase{"Units100", std::u16string(100, u'a'), std::string(100, 'a')},
                                           FromCFCase{"Units100ThreeByteCharacters", std::u16string(100, u'\u3042'),
                                                      repeated("\xE3\x81\x82", 100)},
                                           FromCFCase{"SurrogatePairs", u"\U0001F600\U0001F600",
                                                      kGrinning + kGrinning}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZqvPluginTest, EmptyOrNullCFStringGivesNil) {
  macos::CFRef<CFStringRef> empty(CFStringCreateWithCString(kCFAllocatorDefault, "", kCFStringEncodingUTF8));
  // An empty CFString gives nil, just as null does.
  EXPECT_EQ(glue->fromCFString(empty.get()), nullptr);
  EXPECT_EQ(glue->fromCFString(nullptr), nullptr);
}

// A code reads most significant byte first, four bytes whatever they are;
// a byte with its high bit makes the text MacRoman.
TEST_F(ZqvPluginTest, FourCharacterCodesKeepAllFourBytes) {
  struct Case {
    std::uint32_t code;
    std::string bytes;
    std::uint32_t encoding;
  };
  // 0x4150504C gives bytes 41 50 50 4C, "APPL"; zero gives four NUL bytes, not an empty string; a
  // high first or last byte makes the code MacRoman.
  const Case cases[] = {
      {0x4150504C, "APPL", kVELTEncodingASCII},
      {0, std::string(4, '\0'), kVELTEncodingASCII},
      {0xA9616263, "\251abc", kVELTEncodingMacRoman},
      {0x3F3F3FFF, "???\377", kVELTEncodingMacRoman},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    VELTstringStruct* code = glue->fourCharCodeString(c.code);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->encoding, c.encoding);
    EXPECT_EQ(FakeHost::bytes(code), c.bytes);
    // Dropping each code string brings the live count back to 0 at the end.
    host.unlockString(code);
  }
  EXPECT_EQ(host.liveStrings(), 0u);
}

}  // namespace
