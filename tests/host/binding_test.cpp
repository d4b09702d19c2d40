// Binding by plug-in signature string, the entry table, and calls through
// slots: a missing signature and a pending exception.
#include <gtest/gtest.h>

#include "host/plugin_call.h"
#include "host/plugin_entry_table.h"
#include "host/plugin_registration.h"
#include "host/plugin_registry.h"
#include "host_fixture.h"
#include "runtime/exception.h"
#include "runtime/string_record.h"

namespace {

using namespace qx;

// Fixture for the binding tests. SetUp loads the fixture plug-ins, which happens only on the first
// call in the process, so every test sees the same registry. TearDown checks that each test threw
// or took any exception it raised. bind returns null when no registered function matches the
// signature.
class HostBinding : public testing::Test {
 protected:
  void SetUp() override { host_test::loadFixtures(); }
  void TearDown() override { EXPECT_FALSE(host::hasPendingException()); }
  static void* bind(const char* signature) { return RuntimeLookupPluginEntrypoint(signature); }
};

// The class part of a signature matches in any case, but the member declaration must match its
// registered text exactly. That is why "add" and a doubled space fail, and "application.FlagZQV as
// boolean.Set" fails while "as Boolean" binds. A ".Set" suffix binds only an assignable method's
// setter. ".Get" and ".Set" bind only property functions, never a field-backed property such as
// Count. Refused classes and unknown names give null.
TEST_F(HostBinding, EveryFormBindsAndWhatNoPluginRegisteredIsNull) {
  struct Case {
    const char* signature;
    bool bound;
  };
  const Case cases[] = {
      {"CounterZQV.Add(amount as integer) as integer", true},     // method
      {"counterzqv.Add(amount as integer) as integer", true},     // class name in any case
      {"CounterZQV.add(amount as integer) as integer", false},    // declarations exact
      {"CounterZQV.Add(amount as integer)  as integer", false},
      {"SubCounterZQV.Add(amount as integer) as integer", true},  // inherited
      {"CounterZQV.Level as integer", true},                      // assignable method
      {"CounterZQV.Level as integer.Set", true},                  // ... and its setter
      {"CounterZQV.Greeting as string.Set", false},               // not assignable
      {"CounterZQV.Twice(n as integer) as integer", true},        // shared method
      {"CounterZQV.Doubled.Get", true},                           // property functions
      {"CounterZQV.Doubled.Set", true},
      {"CounterZQV.Count.Get", false},                            // a field has no function
      {"CounterZQV.__init", true},
      {"CounterZQV.__exit", true},
      {"LegacyZQV.__exit", false},                                // has none
      {"TwiceZQV(n as integer) as integer", true},                // global method
      {"application.HelloZQV as string", true},                   // extension of a framework class
      {"Application.FlagZQV as Boolean.Set", true},
      {"application.FlagZQV as boolean.Set", false},
      {"LegacyZQV.Name as string", true},                         // short records
      {"LegacyZQV.Code2 as integer", true},
      {"LegacyZQV.Size.Get", true},
      {"LegacyZQV.Size.Set", false},
      {"NullTableZQV.__init", false},                             // refused
      {"CounterZQV.Nothing as integer", false},
      {"Nothing", false},
      {"_", false},
      {"", false},
  };
  // Streaming the signature names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(bind(c.signature) != nullptr, c.bound) << c.signature;

  // SubCounterZQV's __init lookup gives a different function from CounterZQV's.
  EXPECT_NE(bind("CounterZQV.__init"), bind("SubCounterZQV.__init"));
  // Class names differing only in case resolve to the same function.
  EXPECT_EQ(bind("CounterZQV.Level as integer"), bind("counterzqv.Level as integer"));
}

// Slots are filled from lookups the way code bound to plug-ins fills its table, and then called
// through.
TEST_F(HostBinding, TheEntryTableHoldsWhatTheLookupsGave) {
  const char* signatures[] = {"_", "CounterZQV.Add(amount as integer) as integer", "TwiceZQV(n as integer) as integer"};
  void** table = RuntimeAllocatePluginEntrypointsTable(3);
  ASSERT_NE(table, nullptr);
  // A new table starts with every one of its 3 slots null.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table[i], nullptr);
  for (int i = 0; i < 3; ++i) table[i] = RuntimeLookupPluginEntrypoint(signatures[i]);
  // "_" binds to nothing, so its slot holds null.
  EXPECT_EQ(table[0], nullptr);
  // The signature goes along with the slot so that a null slot can be reported by name. Here
  // TwiceZQV gets 21 and answers 42.
  EXPECT_EQ(host::callPluginSlot<std::int32_t>(table[2], signatures[2], std::int32_t{21}), 42);
  // A negative count gives null rather than a table.
  EXPECT_EQ(RuntimeAllocatePluginEntrypointsTable(-1), nullptr);
}

TEST_F(HostBinding, BoundFunctionsAreCalledWithTheObjectFirst) {
  // The constructor leaves Count at 5, which the sums below start from.
  Ref<Object> counter = host::newPluginObject("CounterZQV");  // Count 5
  VELTobjectStruct* self = counter->abi();
  const char* add = "CounterZQV.Add(amount as integer) as integer";
  // The object comes first, then the arguments: Add(3) on Count 5 answers 8.
  EXPECT_EQ(host::callPluginSlot<std::int32_t>(bind(add), add, self, std::int32_t{3}), 8);

  const char* level = "CounterZQV.Level as integer";
  const char* setLevel = "CounterZQV.Level as integer.Set";
  // A setter takes the object, then the new value. Reading Level afterwards gives back the 70
  // written.
  host::callPluginSlot<void>(bind(setLevel), setLevel, self, std::int32_t{70});
  EXPECT_EQ(host::callPluginSlot<std::int32_t>(bind(level), level, self), 70);

  // Property functions take the record's param after the object.
  const char* getDoubled = "CounterZQV.Doubled.Get";
  const char* setDoubled = "CounterZQV.Doubled.Set";
  // The getter's record carries param 100. pluginPropertyParam answers an optional-like value,
  // compared here directly.
  ASSERT_EQ(host::pluginPropertyParam(getDoubled), 100);
  const std::int32_t param = *host::pluginPropertyParam(setDoubled);
  // These numbers come from the fixture's own functions. Writing 104 through the setter leaves
  // Count at 4, and the getter then answers 108.
  host::callPluginSlot<void>(bind(setDoubled), setDoubled, self, param, std::int32_t{104});
  EXPECT_EQ(std::get<std::int32_t>(host::readField(*counter, "Count")), 4);
  EXPECT_EQ(host::callPluginSlot<std::int32_t>(bind(getDoubled), getDoubled, self, param), 108);
  // An ordinary method has no property record, so no param is found.
  EXPECT_FALSE(host::pluginPropertyParam("CounterZQV.Add(amount as integer) as integer"));

  const char* greeting = "CounterZQV.Greeting as string";
  // String::adopt wraps the string record the method returns, so the test's String holds it.
  String text = String::adopt(host::callPluginSlot<VELTstringStruct*>(bind(greeting), greeting, self));
  EXPECT_EQ(text, String("hi"));

  const char* setFlag = "application.FlagZQV as Boolean.Set";
  // Methods extending application get a null object as self. The flag written as 1 reads back as
  // 1.
  host::callPluginSlot<void>(bind(setFlag), setFlag, static_cast<VELTobjectStruct*>(nullptr), std::uint8_t{1});
  const char* getFlag = "application.FlagZQV as Boolean";
  EXPECT_EQ(host::callPluginSlot<std::uint8_t>(bind(getFlag), getFlag, static_cast<VELTobjectStruct*>(nullptr)), 1);
}

// Calling a null slot does not jump through null. It raises a RuntimeException whose Message
// contains the signature.
TEST_F(HostBinding, AMissingSignatureRaisesARuntimeExceptionNamingIt) {
  const char* signature = "CounterZQV.Nothing(x as integer) as integer";
  void* slot = bind(signature);
  ASSERT_EQ(slot, nullptr);
  try {
    host::callPluginSlot<std::int32_t>(slot, signature, std::int32_t{1});
    FAIL() << "no exception";
  } catch (const Raised& raised) {
    EXPECT_TRUE(raised.exception()->isA(RuntimeException::staticClass()));
    EXPECT_NE(raised.exception()->Message.utf8().find(signature), std::string::npos);
  }
}

// The plug-in's Fail sets a pending exception and returns normally. callPluginSlot throws it only
// afterwards, so the log shows "Fail returned" was reached. No "-Counter" appears because counter
// is still alive.
TEST_F(HostBinding, AnExceptionThePluginRaisedIsThrownAfterItsFunctionReturns) {
  // Cleared so that only this test's events are compared.
  host_test::clearFixtureEvents();
  Ref<Object> counter = host::newPluginObject("CounterZQV");
  const char* fail = "CounterZQV.Fail(message as string)";
  String message = String("it broke");
  try {
    host::callPluginSlot<void>(bind(fail), fail, counter->abi(), message.abi());
    FAIL() << "no exception";
  } catch (const Raised& raised) {
    EXPECT_EQ(raised.exception()->Message, message);
    // Message and ErrorNumber are those the plug-in set on its exception.
    EXPECT_EQ(raised.exception()->ErrorNumber, 7);
  }
  EXPECT_EQ(host_test::fixtureEvents(), "+Counter[Fail returned]");
  // Throwing the exception also cleared it.
  EXPECT_FALSE(host::hasPendingException());
}

// The framework's own plug-in controls register through the same code.
std::int32_t gFacing = 0;
// The getter adds param and the setter subtracts it. With param 0, writing 3 stores 3 and reads
// back 3.
std::int32_t getFacing(VELTobjectStruct*, std::int32_t param) { return gFacing + param; }
void setFacing(VELTobjectStruct*, std::int32_t param, std::int32_t value) { gFacing = value - param; }

// A class record built in this process is registered directly, and its property functions bind by
// signature like a loaded plug-in's.
TEST_F(HostBinding, InProcessRecordsBindLikeThoseOfLoadedPlugins) {
  // Static storage keeps the table and the record alive after the test body returns.
  static VELTproperty properties[] = {
      {0, "Facing", "Integer", kVELTPropertyFlags, reinterpret_cast<std::uintptr_t>(&getFacing),
       reinterpret_cast<std::uintptr_t>(&setFacing), 0, 0, 0, 0, 0, 0},
  };
  // The record starts zeroed, so every field not set below is 0.
  static VELTclassDefinition record = [] {
    VELTclassDefinition c{};
    c.version = 12;
    c.name = "ArrowForTestZQV";
    c.properties = reinterpret_cast<std::uintptr_t>(properties);
    c.propertyCount = 1;
    c.flags = kVELTClassFlags;
    return c;
  }();
  // Registration answers true when the record is accepted.
  ASSERT_TRUE(host::registerPluginClassExtension(&record));
  void* set = bind("ArrowForTestZQV.Facing.Set");
  void* get = bind("ArrowForTestZQV.Facing.Get");
  host::callPluginSlot<void>(set, "ArrowForTestZQV.Facing.Set", static_cast<VELTobjectStruct*>(nullptr),
                             std::int32_t{0}, std::int32_t{3});
  EXPECT_EQ(host::callPluginSlot<std::int32_t>(get, "ArrowForTestZQV.Facing.Get",
                                               static_cast<VELTobjectStruct*>(nullptr), std::int32_t{0}),
            3);
}

}  // namespace
