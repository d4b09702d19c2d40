// Objects by class name, properties by name and raised exceptions, through
// the entries a plug-in calls.
#include <gtest/gtest.h>

#include "entry_access.h"
#include "host/pending_exception.h"
#include "host/plugin_call.h"
#include "host_fixture.h"
#include "runtime/exception.h"
#include "runtime/string_record.h"

namespace {

using namespace qx;
using host_test::hostEntry;

// Reaches host entries by name, as a plug-in would. The live object count is taken before each
// test and compared after it, to catch lost or extra references.
class HostObjectEntries : public testing::Test {
 protected:
  void SetUp() override {
    host_test::loadFixtures();
    liveBefore_ = Object::liveObjects();
  }
  void TearDown() override {
    // A leftover pending exception is dropped first, because the host's reference to it would
    // otherwise count as a live object.
    host::takePendingException();
    EXPECT_EQ(Object::liveObjects(), liveBefore_);
  }
  // Each entry is resolved when the fixture is built. hostEntry flags a null address as a failure.
  qx_entry::NewInstance newInstance = hostEntry<qx_entry::NewInstance>("PluginNewInstance");
  qx_entry::UnlockObject unlock = hostEntry<qx_entry::UnlockObject>("VELTUnlockObject");
  qx_entry::RaiseException raiseEntry = hostEntry<qx_entry::RaiseException>("RuntimeRaiseException");
  qx_entry::SetPropValueString setString = hostEntry<qx_entry::SetPropValueString>("VELTSetPropValueString");
  qx_entry::SetPropValueInt setInt = hostEntry<qx_entry::SetPropValueInt>("VELTSetPropValueInt");

 private:
  std::int64_t liveBefore_ = 0;
};

TEST_F(HostObjectEntries, NewInstanceMakesExceptionsAndPluginClassesByName) {
  struct Case {
    const char* className;
    const char* made;  // the class of the new object, or null for nil
  };
  // Class names match in any case, as "outofmemoryexception" does. Unknown names and NullTableZQV,
  // refused at loading, give null.
  const Case cases[] = {
      {"RuntimeException", "RuntimeException"}, {"NilObjectException", "NilObjectException"},
      {"outofmemoryexception", "OutOfMemoryException"}, {"CounterZQV", "CounterZQV"},
      {"NoSuchClassZQV", nullptr}, {"NullTableZQV", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    VELTobjectStruct* object = newInstance(c.className);
    if (!c.made) {
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Object::fromABI(object)->classInfo().name(), c.made);
    // A new object starts with one reference, which unlock gives back.
    EXPECT_EQ(Object::fromABI(object)->refCount(), 1);
    unlock(object);
  }
  EXPECT_EQ(newInstance(nullptr), nullptr);
}

TEST_F(HostObjectEntries, AnExceptionRaisedByAPluginWaitsUntilTheHostThrowsIt) {
  VELTobjectStruct* e = newInstance("OutOfMemoryException");
  String message = String("no room");
  setString(e, "Message", message.abi());
  // 2 counts the test's String plus the reference the property took.
  EXPECT_EQ(message.abi()->refCount, 2);  // the host holds its own reference
  setInt(e, "ErrorNumber", 3);
  // Raising only stores the exception as pending. Nothing is thrown into the caller.
  raiseEntry(e);
  unlock(e);  // the host keeps its own reference to the pending exception
  ASSERT_TRUE(host::hasPendingException());
  try {
    // The throw also clears the pending exception, as checked below.
    host::throwPendingException();
    FAIL() << "nothing thrown";
  } catch (const Raised& raised) {
    EXPECT_TRUE(raised.exception()->isA(OutOfMemoryException::staticClass()));
    EXPECT_EQ(raised.exception()->Message, message);
    EXPECT_EQ(raised.exception()->ErrorNumber, 3);
  }
  EXPECT_FALSE(host::hasPendingException());
}

TEST_F(HostObjectEntries, RaisingNilOrANonExceptionStillRaisesSomething) {
  // Raising nil still leaves a NilObjectException pending.
  raiseEntry(nullptr);
  Ref<RuntimeException> pending = host::takePendingException();
  ASSERT_TRUE(pending);
  EXPECT_TRUE(pending->isA(NilObjectException::staticClass()));

  VELTobjectStruct* counter = newInstance("CounterZQV");
  // Raising an object that is no exception leaves a pending exception whose Message names the
  // object's class.
  raiseEntry(counter);
  unlock(counter);
  pending = host::takePendingException();
  ASSERT_TRUE(pending);
  EXPECT_NE(pending->Message.utf8().find("CounterZQV"), std::string::npos);
}

TEST_F(HostObjectEntries, SettingPropertiesByNameReachesPluginFieldsAndFailsSafely) {
  VELTobjectStruct* counter = newInstance("CounterZQV");
  setInt(counter, "Count", 12);
  // Property names match in any case, and the 2 is stored as True.
  setInt(counter, "flag", 2);
  String label = String("set by name");
  setString(counter, "Label", label.abi());
  EXPECT_EQ(std::get<std::int32_t>(host::readField(*Object::fromABI(counter), "Count")), 12);
  EXPECT_EQ(std::get<bool>(host::readField(*Object::fromABI(counter), "Flag")), true);
  EXPECT_EQ(std::get<String>(host::readField(*Object::fromABI(counter), "Label")), label);
  EXPECT_FALSE(host::hasPendingException());

  // No such property, a nil object, a string for a number: a pending
  // RuntimeException for the plug-in's caller, never a crash.
  setInt(counter, "NoSuchProperty", 1);
  // Each failure leaves a pending exception, taken here so the next one can be checked on its own.
  EXPECT_TRUE(host::takePendingException());
  setInt(nullptr, "Count", 1);
  EXPECT_TRUE(host::takePendingException());
  setString(counter, "Count", label.abi());
  EXPECT_TRUE(host::takePendingException());
  unlock(counter);
}

TEST(HostVersion, AnswersAVersionThatChoosesControlVersion12) {
  // The version entry must answer at least 2013.03. An unknown or null entry name resolves to
  // null.
  EXPECT_GE(host_test::hostEntry<qx_entry::GetQXVersion>("VELTGetQXVersion")(), 2013.03);
  EXPECT_EQ(qx::host::resolveHostEntry("NoSuchEntry"), nullptr);
  EXPECT_EQ(qx::host::resolveHostEntry(nullptr), nullptr);
}

}  // namespace
