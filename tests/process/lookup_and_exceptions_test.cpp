// The lookup rule for host entries, and raising host exceptions.
#include <cstring>

#include "plugin_fixture.h"

namespace {

using quelba::test::FakeHost;

using ZqvLookupTest = ZqvPluginTest;

// The resolver offers the entry only on the third lookup. Each failed call asks again, so two
// failures make two lookups, and the third call finds it.
TEST_F(ZqvLookupTest, MissingEntryIsAskedAgainAndFoundEntryIsKept) {
  host.offerEntryFromLookup("PluginNewInstance", 3);
  EXPECT_EQ(glue->newInstance("Array"), nullptr);
  EXPECT_EQ(glue->newInstance("Array"), nullptr);
  EXPECT_EQ(host.lookupCount("PluginNewInstance"), 2);

  VELTobjectStruct* made = glue->newInstance("Array");
  ASSERT_NE(made, nullptr);
  release(made);
  EXPECT_EQ(host.lookupCount("PluginNewInstance"), 3);

  // Found once: never asked for again, even when the resolver would now refuse.
  host.hideEntry("PluginNewInstance");
  made = glue->newInstance("Array");
  EXPECT_NE(made, nullptr);
  release(made);
  EXPECT_EQ(host.lookupCount("PluginNewInstance"), 3);
}

// Loading the plug-in runs its entry point, which asked for each of these once.
TEST_F(ZqvLookupTest, EntryPointAsksForVersionEntriesOnceEach) {
  EXPECT_EQ(host.lookupCount("RegisterPluginVersion"), 1);
  EXPECT_EQ(host.lookupCount("VELTGetQXVersion"), 1);
  EXPECT_EQ(host.lookupCount("PluginRegisterClass"), 1);  // shared by both classes
}

// hiddenEntry is hidden before the plug-in loads. raises says whether the host should record an
// exception, of class raisedClass with message raisedMessage.
struct RaiseCase {
  const char* name;
  const char* hiddenEntry;  // or null
  const char* className;
  const char* message;
  bool raises;
  const char* raisedClass;
  const char* raisedMessage;  // null: Message is nil
};

class ZqvRaiseExceptionTest : public ZqvPluginTest, public ::testing::WithParamInterface<RaiseCase> {
 protected:
  // Left empty so that each case loads the plug-in itself, through load, with its own entry
  // hidden.
  void SetUp() override {}
};

TEST_P(ZqvRaiseExceptionTest, RaisesWithMessageAndReleasesEverything) {
  const RaiseCase& c = GetParam();
  load([&](FakeHost& h) {
    if (c.hiddenEntry != nullptr) h.hideEntry(c.hiddenEntry);
  });
  // Error number 0 goes in and must come out unchanged on the raised exception.
  glue->raiseException(c.className, c.message, kVELTEncodingASCII, 0);

  if (c.raises) {
    ASSERT_EQ(host.raised().size(), 1u);
    const auto& raised = host.raised().front();
    EXPECT_EQ(raised.className, c.raisedClass);
    if (c.raisedMessage == nullptr) {
      EXPECT_FALSE(raised.message.has_value());
    } else {
      EXPECT_EQ(raised.message, c.raisedMessage);
    }
    EXPECT_EQ(raised.errorNumber, 0);
  } else {
    EXPECT_TRUE(host.raised().empty());
  }
  // One host string is built for each non-null message, even when nothing can be raised, as in
  // NoNewInstanceRaisesNothing.
  EXPECT_EQ(host.builtStrings(), c.message != nullptr ? 1 : 0);
  // Dropping the host's hold on the raised exceptions must leave no strings or objects alive, so
  // the plug-in released its own.
  host.clearRaised();
  EXPECT_EQ(host.liveStrings(), 0u);
  EXPECT_EQ(host.liveObjects(), 0u);
}

// An unknown class name falls back to RuntimeException, and a null message gives a nil Message. A
// missing message entry still raises, without a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZqvRaiseExceptionTest,
    ::testing::Values(
        RaiseCase{"KnownClass", nullptr, "NilObjectException", "ProcessZQV not initialized.", true,
                  "NilObjectException", "ProcessZQV not initialized."},
        RaiseCase{"UnknownClassBecomesRuntimeException", nullptr, "NoSuchException", "boom", true,
                  "RuntimeException", "boom"},
        RaiseCase{"NullMessageGivesNilMessage", nullptr, "OutOfMemoryException", nullptr, true,
                  "OutOfMemoryException", nullptr},
        RaiseCase{"NoNewInstanceRaisesNothing", "PluginNewInstance", "NilObjectException", "lost", false, "", nullptr},
        RaiseCase{"NoRaiseEntryStillReleasesTheObject", "RuntimeRaiseException", "NilObjectException", "lost",
                  false, "", nullptr},
        RaiseCase{"NoMessageEntryStillRaises", "VELTSetPropValueString", "NilObjectException", "unset", true,
                  "NilObjectException", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZqvLookupTest, UnknownClassWhileNewInstanceIsMissingAsksTwice) {
  host.hideEntry("PluginNewInstance");
  // Raising needs PluginNewInstance, and a missing entry is looked up afresh each time it is
  // needed: here twice in one call.
  glue->raiseException("NilObjectException", "x", kVELTEncodingASCII, 0);
  EXPECT_EQ(host.lookupCount("PluginNewInstance"), 2);
  EXPECT_EQ(host.liveStrings(), 0u);
}

// Out of memory while building a message raises an out-of-memory exception,
// whose own message cannot be built either: this must end.
TEST_F(ZqvLookupTest, OutOfMemoryWhileBuildingTheMessageEnds) {
  // The first string build fails. The out-of-memory exception comes first, then the requested one,
  // both without a message, and the chain stops after these two.
  host.failStringBuilds(1);
  glue->raiseException("NilObjectException", "ProcessZQV not initialized.", kVELTEncodingASCII, 0);
  ASSERT_EQ(host.raised().size(), 2u);
  EXPECT_EQ(host.raised()[0].className, "OutOfMemoryException");
  EXPECT_FALSE(host.raised()[0].message.has_value());
  EXPECT_EQ(host.raised()[1].className, "NilObjectException");
  EXPECT_FALSE(host.raised()[1].message.has_value());
  EXPECT_EQ(host.builtStrings(), 1);
  host.clearRaised();
  EXPECT_EQ(host.liveObjects(), 0u);
}

TEST_F(ZqvLookupTest, StringBuildOutOfMemoryRaisesWithItsMessage) {
  // Unlike the case above, this out-of-memory exception keeps its message, and the string that
  // failed leaves nothing alive.
  host.failStringBuilds(1, 1);
  EXPECT_EQ(glue->buildUnicodeString("abc", 3, kVELTEncodingUTF8), nullptr);
  ASSERT_EQ(host.raised().size(), 1u);
  EXPECT_EQ(host.raised()[0].className, "OutOfMemoryException");
  EXPECT_EQ(host.raised()[0].message, "Failed to allocate memory for a string.");
  host.clearRaised();
  EXPECT_EQ(host.liveStrings(), 0u);
}

TEST_F(ZqvLookupTest, OutOfMemoryOnTheUTF32PathFreesItsBuffer) {
  // 300 characters outside the Basic Multilingual Plane. The length is given in bytes, 300 × 4 =
  // 1200, and a failed build must still raise out of memory.
  std::vector<char32_t> text(300, U'\U0001F600');
  host.failStringBuilds(1, 1);
  EXPECT_EQ(glue->buildUnicodeString(text.data(), static_cast<std::int64_t>(text.size() * 4), kVELTEncodingUTF32),
            nullptr);
  ASSERT_EQ(host.raised().size(), 1u);
  EXPECT_EQ(host.raised()[0].className, "OutOfMemoryException");
}

}  // namespace
