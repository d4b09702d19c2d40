/*
 * Tests the host's string entry points that plug-ins reach by exported name: building, tagging,
 * converting, locking, copying out data or a CFString, and loading the LenB global. The fixture
 * resolves each entry once per test through hostEntry. It counts live string records before the
 * test and expects the same count at teardown, so every string a test receives must be unlocked.
 * The built helper combines build and tag, and each test then checks one entry's bytes, encoding
 * tag, reference count and nil cases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entry_access.h"
#include "host/pending_exception.h"
#include "macos/cf_string.h"
#include "runtime/string.h"
#include "runtime/string_record.h"

namespace {

using namespace qx;
using host_test::hostEntry;

class HostStringEntries : public testing::Test {
 protected:
  void SetUp() override { stringsBefore_ = liveStringRecords(); }
  void TearDown() override {
    EXPECT_EQ(liveStringRecords(), stringsBefore_);
    EXPECT_FALSE(host::hasPendingException());
  }

  qx_entry::BuildString build = hostEntry<qx_entry::BuildString>("VELTBuildString");
  qx_entry::SetStringEncoding tag = hostEntry<qx_entry::SetStringEncoding>("VELTSetStringEncoding");
  qx_entry::GetStringEncoding encodingOf = hostEntry<qx_entry::GetStringEncoding>("VELTGetStringEncoding");
  qx_entry::ConvertString convert = hostEntry<qx_entry::ConvertString>("VELTConvertString");
  qx_entry::LockString lock = hostEntry<qx_entry::LockString>("VELTLockString");
  qx_entry::UnlockString unlock = hostEntry<qx_entry::UnlockString>("VELTUnlockString");
  qx_entry::GetStringData getData = hostEntry<qx_entry::GetStringData>("PluginGetStringData");
  qx_entry::DisposeStringData dispose = hostEntry<qx_entry::DisposeStringData>("PluginDisposeStringData");
  qx_entry::StringGetCString cString = hostEntry<qx_entry::StringGetCString>("StringGetCString");
  qx_entry::LoadGlobalMethod loadGlobal = hostEntry<qx_entry::LoadGlobalMethod>("VELTLoadGlobalMethod");

  // The string_view's size becomes the length, so embedded zero bytes are kept. The string is then
  // tagged with the given encoding, and the caller owns its single reference and must unlock it.
  VELTstringStruct* built(std::string_view bytes, std::uint32_t encoding) {
    VELTstringStruct* s = build(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    tag(s, encoding);
    return s;
  }

 private:
  std::int64_t stringsBefore_ = 0;
};

TEST_F(HostStringEntries, BuildCopiesTheBytesUntaggedUntilTagged) {
  char bytes[] = {'a', '\0', 'b'};
  VELTstringStruct* s = build(bytes, 3);
  // Changing the caller's buffer after build shows that the record holds its own copy; the checks
  // below still expect 'a'.
  bytes[0] = 'x';  // a copy was taken
  ASSERT_NE(s, nullptr);
  // A new record starts with one reference, owned by the caller. lock raises it to 2, so the two
  // unlocks below balance build and lock.
  EXPECT_EQ(s->refCount, 1);
  EXPECT_EQ(encodingOf(s), kVELTEncodingNone);
  // Read with an explicit length of 3, because the embedded zero would end a C-string comparison
  // after 'a'.
  EXPECT_EQ(std::string(cString(s), 3), std::string("a\0b", 3));
  tag(s, kVELTEncodingUTF8);
  EXPECT_EQ(encodingOf(s), kVELTEncodingUTF8);
  // String::retain adds a reference that the temporary drops when it dies, so refCount is back to
  // 1 before lock.
  EXPECT_EQ(String::retain(s).bytes(), std::string_view("a\0b", 3));
  lock(s);
  EXPECT_EQ(s->refCount, 2);
  unlock(s);
  unlock(s);

  struct Refused {
    const char* bytes;
    std::int32_t length;
  };
  // A null pointer with a nonzero length and a negative length are both refused. A null pointer
  // with length 0, below, still gives an empty string.
  for (Refused r : {Refused{nullptr, 3}, Refused{"abc", -1}}) EXPECT_EQ(build(r.bytes, r.length), nullptr);
  VELTstringStruct* empty = build(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length, 0);
  unlock(empty);
}

TEST_F(HostStringEntries, ConvertMakesANewStringInTheEncoding) {
  struct Case {
    std::string_view bytes;
    std::uint32_t from;
    std::uint32_t to;
    std::string_view expected;  // empty with `nil`: no result
    bool nil;
  };
  // Each row is source bytes, source tag, target encoding, expected bytes and whether nil is
  // expected. Expected bytes with embedded zeros are built with explicit lengths so the zeros are
  // kept.
  const Case cases[] = {
      {"\xC3\xA9", kVELTEncodingUTF8, kVELTEncodingUTF16, std::string_view("\xE9\0", 2), false},
      {"\xF0\x9F\x98\x80", kVELTEncodingUTF8, kVELTEncodingUTF16, std::string_view("\x3D\xD8\x00\xDE", 4), false},
      {std::string_view("\xE9\0", 2), kVELTEncodingUTF16, kVELTEncodingUTF8, "\xC3\xA9", false},
      {"\x8E", kVELTEncodingMacRoman, kVELTEncodingUTF8, "\xC3\xA9", false},
      {"abc", kVELTEncodingASCII, kVELTEncodingUTF8, "abc", false},
      {"abc", kVELTEncodingUTF8, 0x1234, "", true},  // an encoding the host does not know
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    VELTstringStruct* source = built(c.bytes, c.from);
    VELTstringStruct* converted = convert(source, c.to);
    // The source keeps its tag in every row, including the refused one, and is checked before
    // either string is released.
    EXPECT_EQ(source->encoding, c.from);  // unchanged
    if (c.nil) {
      EXPECT_EQ(converted, nullptr);
    } else {
      ASSERT_NE(converted, nullptr);
      EXPECT_EQ(converted->encoding, c.to);
      EXPECT_EQ(String::retain(converted).bytes(), c.expected);
      // Each converted string is a separate record with its own reference, released apart from its
      // source.
      unlock(converted);
    }
    unlock(source);
  }
  EXPECT_EQ(convert(nullptr, kVELTEncodingUTF8), nullptr);

  // Into its own encoding: still a new record, so retagging it leaves the source alone.
  VELTstringStruct* source = built("abc", kVELTEncodingUTF8);
  VELTstringStruct* same = convert(source, kVELTEncodingUTF8);
  ASSERT_NE(same, source);
  tag(same, kVELTEncodingMacRoman);
  EXPECT_EQ(source->encoding, kVELTEncodingUTF8);
  unlock(same);
  unlock(source);
}

TEST_F(HostStringEntries, GetStringDataHandsOutACopyEndedByFourZeroBytes) {
  struct Case {
    std::string_view bytes;
    std::uint32_t tagged;
    std::uint32_t wanted;
    std::string_view expected;
    std::uint32_t encoding;
  };
  const Case cases[] = {
      {"\xC3\xA9", kVELTEncodingUTF8, kVELTEncodingNone, "\xC3\xA9", kVELTEncodingNone},  // as stored
      {"\xC3\xA9", kVELTEncodingUTF8, kVELTEncodingUTF8, "\xC3\xA9", kVELTEncodingUTF8},
      {"\xC3\xA9", kVELTEncodingUTF8, kVELTEncodingUTF16, std::string_view("\xE9\0", 2), kVELTEncodingUTF16},
      {"\xC3\xA9", kVELTEncodingUTF8, kVELTEncodingUTF32, std::string_view("\xE9\0\0\0", 4), kVELTEncodingUTF32},
      {"raw\xFF", kVELTEncodingNone, kVELTEncodingNone, "raw\xFF", kVELTEncodingNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    VELTstringStruct* s = built(c.bytes, c.tagged);
    VELTstringData data{};
    // getData fills a caller-owned VELTstringData. The copy must then go to dispose, which frees
    // it and clears data to nullptr, as checked below.
    ASSERT_TRUE(getData(s, c.wanted, &data));
    ASSERT_NE(data.data, nullptr);
    EXPECT_EQ(data.length, static_cast<std::int32_t>(c.expected.size()));
    // Asking for kVELTEncodingNone hands back the stored bytes and reports None, even when the
    // string is tagged UTF-8.
    EXPECT_EQ(data.encoding, c.encoding);
    const auto* bytes = static_cast<const char*>(data.data);
    EXPECT_EQ(std::string_view(bytes, c.expected.size()), c.expected);
    // Four zero bytes follow the text whatever the encoding. That is enough to end a string of
    // 32-bit units as well as one of 8-bit or 16-bit units.
    EXPECT_EQ(std::memcmp(bytes + c.expected.size(), "\0\0\0\0", 4), 0);
    dispose(&data);
    EXPECT_EQ(data.data, nullptr);
    unlock(s);
  }
  VELTstringData data{};
  EXPECT_TRUE(getData(nullptr, kVELTEncodingUTF8, &data));  // nil reads as ""
  EXPECT_EQ(data.length, 0);
  dispose(&data);
  // A null output record is the case in which getData reports failure.
  EXPECT_FALSE(getData(nullptr, kVELTEncodingUTF8, nullptr));
}

TEST_F(HostStringEntries, LenBIsTheOneGlobalMethodPluginsLoad) {
  // The signature must match the text exactly: the same signature with different spacing, below,
  // gives nil.
  auto lenB = reinterpret_cast<qx_entry::LenB>(loadGlobal(nullptr, "LenB( s as string ) as integer"));
  ASSERT_NE(lenB, nullptr);
  VELTstringStruct* s = built("\xC3\xA9t\xC3\xA9", kVELTEncodingUTF8);
  // The literal is five bytes long and LenB returns 5, its byte length. Nil counts as length 0.
  EXPECT_EQ(lenB(s), 5);
  EXPECT_EQ(lenB(nullptr), 0);
  unlock(s);
  EXPECT_EQ(loadGlobal(nullptr, "LenB(s as string) as integer"), nullptr);
  EXPECT_EQ(loadGlobal(nullptr, nullptr), nullptr);
}

TEST_F(HostStringEntries, GetStringCFStringGivesANewCFStringOfTheText) {
  auto toCF = hostEntry<qx_entry::GetStringCFString>("VELTGetStringCFString");
  struct Case {
    std::string_view bytes;
    std::uint32_t encoding;
    std::u16string expected;
  };
  const Case cases[] = {
      {"\xC3\xA9\xF0\x9F\x98\x80", kVELTEncodingUTF8, u"\u00E9\U0001F600"},
      {"\xE9", kVELTEncodingNone, u"\u00C8"},  // untagged bytes read as MacRoman
      {std::string_view("a\0b", 3), kVELTEncodingASCII, std::u16string(u"a\0b", 3)},
      {"", kVELTEncodingUTF8, u""},
  };
  for (const Case& c : cases) {
    VELTstringStruct* s = built(c.bytes, c.encoding);
    // The entry returns a new CFString owned by the test, which releases it with CFRelease. Every
    // row passes 0 as the second argument.
    auto cf = static_cast<CFStringRef>(toCF(s, 0));
    ASSERT_NE(cf, nullptr);
    // The UTF-16 units are read into a u16string sized by CFStringGetLength, so the embedded zero
    // of the ASCII row survives and the comparison is unit by unit.
    std::u16string text(static_cast<std::size_t>(CFStringGetLength(cf)), u'\0');
    CFStringGetCharacters(cf, CFRange{0, CFStringGetLength(cf)}, reinterpret_cast<UniChar*>(text.data()));
    EXPECT_EQ(text, c.expected);
    CFRelease(cf);
    unlock(s);
  }
  EXPECT_EQ(toCF(nullptr, 0), nullptr);
}

}  // namespace
