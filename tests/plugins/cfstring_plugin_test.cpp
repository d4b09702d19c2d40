// libZQVCFString in the real host: Unicode's conformance file through
// NewCFStringZQV2, Normalize and Str; the object words the process plug-in
// relies on; failures as host exceptions.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "host/plugin_class.h"
#include "host/plugin_registry.h"
#include "macos/cf_string.h"
#include "normalization_test_file.h"
#include "outside_plugins.h"

namespace {

using plugin_tests::AdoptObject;
using plugin_tests::CallEntry;
using plugin_tests::RaisedMessage;
using qx::Object;
using qx::Ref;
using qx::String;

// The three signatures are the keys CallEntry looks entries up by, so they must match the
// plug-in's declarations character for character.
constexpr const char* kNewCFString = "NewCFStringZQV2(s as string) as CFStringZQV";
constexpr const char* kNormalize = "CFStringZQV.Normalize(NormalizationForm as integer) as CFMutableStringZQV";
constexpr const char* kStr = "CFStringZQV.Str as String";
constexpr std::uint32_t kMarker = 0x51584346;

class CFStringPlugin : public testing::Test {
 protected:
  // Plug-ins are loaded once for the whole suite, before any test calls an entry.
  static void SetUpTestSuite() { plugin_tests::LoadOutsidePlugins(); }
  // TearDown compares against this count, so any object a test makes and does not release fails
  // that test.
  void SetUp() override { liveAtStart_ = Object::liveObjects(); }
  void TearDown() override { EXPECT_EQ(Object::liveObjects(), liveAtStart_) << "objects leaked"; }

  static Ref<Object> NewCFString(const String& text) {
    return AdoptObject(CallEntry<VELTobjectStruct*>(kNewCFString, text.abi()));
  }
  static Ref<Object> Normalize(Object& string, std::int32_t form) {
    return AdoptObject(CallEntry<VELTobjectStruct*>(kNormalize, string.abi(), form));
  }
  static String Str(Object& string) { return String::adopt(CallEntry<VELTstringStruct*>(kStr, string.abi())); }

  // The application's road: a new CF string, a normalized copy, its text.
  static std::string NormalizeThroughPlugin(const std::string& text, std::int32_t form) {
    // Each step's object stays held until the function returns, so the copy and its text are read
    // while their sources are still alive.
    Ref<Object> string = NewCFString(String(text));
    Ref<Object> normalized = Normalize(*string, form);
    return Str(*normalized).utf8();
  }

  static std::byte* ObjectBytes(Object& object) { return reinterpret_cast<std::byte*>(&object); }
  static CFTypeRef HandleWord(Object& object) {
    CFTypeRef handle;
    // memcpy reads the word without assuming the object's bytes are aligned or typed as CFTypeRef.
    std::memcpy(&handle, ObjectBytes(object) + 24, sizeof handle);
    return handle;
  }
  static std::uint32_t MarkerWord(Object& object) {
    std::uint32_t marker;
    std::memcpy(&marker, ObjectBytes(object) + 32, sizeof marker);
    return marker;
  }

 private:
  std::int64_t liveAtStart_ = 0;
};

TEST_F(CFStringPlugin, EveryLineOfUnicodesConformanceFilePassesForNFCAndNFKC) {
  const auto lines = plugin_tests::ReadNormalizationTest();
  // The count guards against a missing or truncated conformance file, which would otherwise pass
  // with few or no lines.
  ASSERT_GT(lines.size(), 19000u);
  int failures = 0;
  for (const auto& line : lines) {
    const auto& c = line.columns;
    std::string nfc[5], nfkc[5];
    for (int i = 0; i < 5; ++i) {
      nfc[i] = NormalizeThroughPlugin(c[i], 2);
      nfkc[i] = NormalizeThroughPlugin(c[i], 3);
    }
    // For form 2, columns 1 to 3 must all give column 2 and columns 4 and 5 give column 4; for
    // form 3, every column gives column 4 (indices here start at 0).
    const bool ok = nfc[0] == c[1] && nfc[1] == c[1] && nfc[2] == c[1] && nfc[3] == c[3] && nfc[4] == c[3] &&
                    nfkc[0] == c[3] && nfkc[1] == c[3] && nfkc[2] == c[3] && nfkc[3] == c[3] && nfkc[4] == c[3];
    // Every failure is counted, but only the first ten lines are reported, to keep the output
    // short.
    if (!ok && ++failures <= 10) ADD_FAILURE() << "NormalizationTest.txt line " << line.lineNumber;
  }
  EXPECT_EQ(failures, 0);
}

TEST_F(CFStringPlugin, EachFormNumberGivesItsForm) {
  struct Case {
    std::int32_t form;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {0, "\u00e9", "e\u0301"},
      {1, "\ufb01\u00e9", "fie\u0301"},
      {2, "e\u0301\u2126", "\u00e9\u03a9"},
      {3, "\U0001D400\u212a", "AK"},
      {2, "\U0002F800", "\u4e3d"},
  };
  // The last case shows that form 2 still replaces a character that has a one-character canonical
  // mapping.
  for (const Case& c : cases) EXPECT_EQ(NormalizeThroughPlugin(c.text, c.form), c.expected) << "form " << c.form;
}

TEST_F(CFStringPlugin, NormalizeAnswersANewMutableStringAndLeavesTheOriginal) {
  Ref<Object> original = NewCFString(String("e\u0301"));
  ASSERT_TRUE(original);
  EXPECT_EQ(original->classInfo().name(), "CFStringZQV");
  Ref<Object> normalized = Normalize(*original, 2);
  ASSERT_TRUE(normalized);
  EXPECT_EQ(normalized->classInfo().name(), "CFMutableStringZQV");
  // Different handles mean Normalize made a new CF string rather than changing the original's.
  EXPECT_NE(HandleWord(*normalized), HandleWord(*original));
  EXPECT_EQ(Str(*original).utf8(), "e\u0301");
  EXPECT_EQ(Str(*normalized).utf8(), "\u00e9");
}

TEST_F(CFStringPlugin, StrKeepsEmbeddedZerosAndGivesEmptyTextForEmpty) {
  const std::string withZero("a\0b", 3);
  Ref<Object> string = NewCFString(String(withZero));
  const String text = Str(*string);
  // The whole three bytes must come back, so Str does not stop at the zero.
  EXPECT_EQ(std::string(text.bytes()), withZero);
  EXPECT_EQ(text.encoding(), qx::Encodings::UTF8);

  Ref<Object> empty = NewCFString(String(""));
  ASSERT_TRUE(empty);
  const String emptyText = Str(*empty);
  // Empty input must give an empty string, not nil.
  EXPECT_FALSE(emptyText.isNil());
  EXPECT_EQ(emptyText.bytes().size(), 0u);
}

TEST_F(CFStringPlugin, NewCFStringReadsTheTextInItsOwnEncoding) {
  const std::u16string utf16 = u"\u00e9\U0001D400";
  Ref<Object> fromUTF16 = NewCFString(String::fromUTF16(utf16));
  EXPECT_EQ(Str(*fromUTF16).utf8(), "\u00e9\U0001D400");
  // The byte is read as MacRoman, where it is é, and not as UTF-8, where on its own it would be
  // invalid.
  Ref<Object> fromMacRoman = NewCFString(String::fromBytes("\x8e", qx::Encodings::MacRoman));
  EXPECT_EQ(Str(*fromMacRoman).utf8(), "\u00e9");
}

TEST_F(CFStringPlugin, NilTextGivesNilWithoutException) {
  // Nil text must give a nil object and raise nothing, which RaisedMessage shows as an empty
  // message.
  EXPECT_EQ(RaisedMessage([] { EXPECT_FALSE(NewCFString(String())); }), "");
}

TEST_F(CFStringPlugin, UnknownFormRaisesRuntimeExceptionAndAnswersNil) {
  Ref<Object> string = NewCFString(String("abc"));
  for (std::int32_t form : {-1, 4, 1000}) {
    const std::string message = RaisedMessage([&] { Normalize(*string, form); });
    // The message must name the rejected number and be raised as a RuntimeException.
    EXPECT_NE(message.find("normalization form " + std::to_string(form)), std::string::npos) << message;
    EXPECT_NE(message.find("[RuntimeException]"), std::string::npos) << message;
  }
}

TEST_F(CFStringPlugin, AnObjectHoldingNoStringRaisesInsteadOfCrashing) {
  // An object made directly by the host has a null handle at byte 24, so Normalize and Str must
  // raise rather than use it.
  Ref<Object> empty = qx::host::newPluginObject("CFStringZQV");
  EXPECT_NE(RaisedMessage([&] { Normalize(*empty, 2); }).find("holds no string"), std::string::npos);
  EXPECT_NE(RaisedMessage([&] { Str(*empty); }).find("holds no string"), std::string::npos);
  EXPECT_NE(RaisedMessage([] { CallEntry<VELTstringStruct*>(kStr, static_cast<VELTobjectStruct*>(nullptr)); })
                .find("NilObjectException"),
            std::string::npos);
}

TEST_F(CFStringPlugin, ObjectsCarryTheReferenceAtByte24AndTheMarkerAtByte32) {
  const qx::host::PluginClass* root = qx::host::PluginRegistry::instance().findClass("CFObjectZQV");
  ASSERT_NE(root, nullptr);
  // The plug-in data begins at byte 24, so the handle is the first word of that data and the
  // marker follows 8 bytes later.
  EXPECT_EQ(root->dataOffset(), 24);

  for (const char* className : {"CFObjectZQV", "CFStringZQV", "CFMutableStringZQV", "CFDictionaryZQV"}) {
    Ref<Object> object = qx::host::newPluginObject(className);
    EXPECT_EQ(MarkerWord(*object), kMarker) << className;
    // A fresh object of each class already has the marker, but no reference until an entry stores
    // one.
    EXPECT_EQ(HandleWord(*object), nullptr) << className;
  }

  Ref<Object> string = NewCFString(String("text"));
  CFTypeRef handle = HandleWord(*string);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(CFGetTypeID(handle), CFStringGetTypeID());
  EXPECT_EQ(MarkerWord(*string), kMarker);
}

TEST_F(CFStringPlugin, AReferenceHandedToAnObjectIsReleasedOnceWhenTheObjectGoes) {
  // What the process plug-in does with a dictionary: a retained reference
  // written into byte 24 of a new CFDictionaryZQV.
  CFStringRef kept = CFStringCreateWithCString(kCFAllocatorDefault, "held", kCFStringEncodingUTF8);
  {
    Ref<Object> holder = qx::host::newPluginObject("CFDictionaryZQV");
    CFTypeRef handedOver = CFRetain(kept);
    std::memcpy(ObjectBytes(*holder) + 24, &handedOver, sizeof handedOver);
    // Two references: the one made here and the one handed to the holder.
    EXPECT_EQ(CFGetRetainCount(kept), 2);
  }
  // The holder released its reference exactly once when it went; only the creation's reference is
  // left, and it is released next.
  EXPECT_EQ(CFGetRetainCount(kept), 1);
  CFRelease(kept);
}

}  // namespace
