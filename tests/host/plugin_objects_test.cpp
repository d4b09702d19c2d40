// Plug-in objects: instance data inside the object at the offsets written into
// the records, constructors and destructors in order and exactly once,
// field-backed properties.
#include <gtest/gtest.h>

#include <cstring>

#include "host/plugin_call.h"
#include "host/plugin_class.h"
#include "host/plugin_registry.h"
#include "entry_access.h"
#include "host_fixture.h"
#include "runtime/exception.h"
#include "runtime/string_record.h"

namespace {

using namespace qx;
using host_test::clearFixtureEvents;
using host_test::fixtureEvents;

class HostPluginObjects : public testing::Test {
 protected:
  void SetUp() override {
    host_test::loadFixtures();
    clearFixtureEvents();
    liveBefore_ = Object::liveObjects();
    stringsBefore_ = liveStringRecords();
  }
  void TearDown() override {
    EXPECT_FALSE(host::hasPendingException());
    EXPECT_EQ(Object::liveObjects(), liveBefore_);
    EXPECT_EQ(liveStringRecords(), stringsBefore_);
  }

 private:
  std::int64_t liveBefore_ = 0;
  std::int64_t stringsBefore_ = 0;
};

TEST_F(HostPluginObjects, InstanceDataLiesInsideTheObjectAtTheOffsetsWrittenIntoTheRecords) {
  struct Case {
    const char* library;
    const char* className;
    std::int32_t offset;
  };
  const Case cases[] = {
      {"liba_current.so", "CounterZQV", 24},     // a root class: right after the header
      {"liba_current.so", "SubCounterZQV", 48},  // after the base's 20 bytes, 8-aligned
      {"libb_legacy.so", "LegacyZQV", 24},       // short records too
      {"libb_legacy.so", "LegacySubZQV", 48},    // a base from another plug-in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    EXPECT_EQ(host_test::recordDataOffset(c.library, c.className), c.offset);
    const host::PluginClass* cls = host::PluginRegistry::instance().findClass(c.className);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->dataOffset(), c.offset);
  }

  // The constructor's 5 is in the object's own bytes at 24, the subclass's 9 at 48.
  Ref<Object> sub = host::newPluginObject("SubCounterZQV");
  std::int32_t count = 0, extra = 0;
  std::memcpy(&count, reinterpret_cast<const char*>(sub.get()) + 24, 4);
  std::memcpy(&extra, reinterpret_cast<const char*>(sub.get()) + 48, 4);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(extra, 9);
  EXPECT_EQ(std::get<std::int32_t>(host::readField(*sub, "Count")), 5);
  EXPECT_EQ(std::get<std::int32_t>(host::readField(*sub, "Extra")), 9);
}

TEST_F(HostPluginObjects, ConstructorsRunBaseFirstOnZeroedDataAndDestructorsDerivedFirstOnceAtTheLastRelease) {
  Ref<Object> first = host::newPluginObject("subcounterzqv");  // class names in any case
  EXPECT_EQ(fixtureEvents(), "+Counter+Sub");
  {
    Ref<Object> second = first;
    first.reset();
    EXPECT_EQ(fixtureEvents(), "+Counter+Sub");  // one reference still there
  }
  EXPECT_EQ(fixtureEvents(), "+Counter+Sub-Sub-Counter");

  // The same through the entries a plug-in uses.
  clearFixtureEvents();
  VELTobjectStruct* object = host_test::hostEntry<qx_entry::NewInstance>("PluginNewInstance")("CounterZQV");
  ASSERT_NE(object, nullptr);
  host_test::hostEntry<qx_entry::LockObject>("VELTLockObject")(object);
  auto unlock = host_test::hostEntry<qx_entry::UnlockObject>("VELTUnlockObject");
  unlock(object);
  EXPECT_EQ(fixtureEvents(), "+Counter");
  unlock(object);
  EXPECT_EQ(fixtureEvents(), "+Counter-Counter");
}

TEST_F(HostPluginObjects, FieldBackedPropertiesAreReadAndWrittenInTheInstanceData) {
  Ref<Object> counter = host::newPluginObject("CounterZQV");
  struct Case {
    const char* property;
    PropertyValue written;
    PropertyValue read;
  };
  const Case cases[] = {
      {"Count", std::int32_t{-7}, std::int32_t{-7}},
      {"count", std::int32_t{11}, std::int32_t{11}},
      {"Flag", true, true},
      {"Flag", std::int32_t{5}, true},  // any non-zero number is True
      {"Flag", false, false},
      {"Label", String("naïve"), String("naïve")},
      {"Label", String(), String()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    host::writeField(*counter, c.property, c.written);
    EXPECT_TRUE(host::readField(*counter, c.property) == c.read);
    EXPECT_TRUE(getProperty(*counter, c.property) == c.read);  // by name, through the class
  }
  // A Boolean field is 32 bits wide and holds 0 or 1.
  host::writeField(*counter, "Flag", true);
  std::int32_t flag = 0;
  std::memcpy(&flag, reinterpret_cast<const char*>(counter.get()) + 24 + 4, 4);
  EXPECT_EQ(flag, 1);

  host::writeField(*counter, "Label", String("read as text"));
  EXPECT_EQ(host::readStringField(*counter, "Label"), String("read as text"));
  EXPECT_THROW(host::readStringField(*counter, "Count"), Raised);

  // Not a field, or no such property: a RuntimeException, no crash.
  for (const char* property : {"Doubled", "Nothing"}) {
    EXPECT_THROW(host::readField(*counter, property), Raised) << property;
  }
}

TEST_F(HostPluginObjects, AStringFieldHoldsOneReferenceOfItsOwn) {
  String label = String("kept");
  VELTstringStruct* record = label.abi();
  {
    Ref<Object> counter = host::newPluginObject("CounterZQV");
    host::writeField(*counter, "Label", label);
    EXPECT_EQ(record->refCount, 2);
    {
      String read = std::get<String>(host::readField(*counter, "Label"));
      EXPECT_EQ(record->refCount, 3);  // retained when read
    }
    host::writeField(*counter, "Label", String("other"));
    EXPECT_EQ(record->refCount, 1);  // the old one released when written
    host::writeField(*counter, "Label", label);
  }
  EXPECT_EQ(record->refCount, 1);  // released when the object went
}

TEST_F(HostPluginObjects, LegacyRecordsServeTheirFieldsAndFunctions) {
  Ref<Object> legacy = host::newPluginObject("LegacyZQV");
  EXPECT_EQ(std::get<std::int32_t>(host::readField(*legacy, "Code")), 42);
  EXPECT_EQ(std::get<std::int32_t>(getProperty(*legacy, "Size")), 1042);  // getter(object, param 1000)
  setProperty(*legacy, "Code", std::int32_t{8});
  EXPECT_EQ(std::get<std::int32_t>(getProperty(*legacy, "Size")), 1008);
}

TEST_F(HostPluginObjects, AnUnknownClassIsARuntimeException) {
  try {
    host::newPluginObject("NoSuchZQV");
    FAIL() << "no exception";
  } catch (const Raised& raised) {
    EXPECT_NE(raised.exception()->Message.utf8().find("NoSuchZQV"), std::string::npos);
  }
}

}  // namespace
