// EnvironmentZQV: every member gives its fixed answer.
#include "plugin_fixture.h"

namespace {

using quelba::test::FakeHost;

// Fixture holding one EnvironmentZQV instance per test, made in SetUp and released in TearDown.
class ZqvEnvironmentTest : public ZqvPluginTest {
 protected:
  void SetUp() override {
    ZqvPluginTest::SetUp();
    object = host.newInstance("EnvironmentZQV");
    ASSERT_NE(object, nullptr);
  }
  void TearDown() override { release(object); }

  // Finds a member by its exact declaration. A missing one fails the expectation and yields a
  // default-constructed Member.
  FakeHost::Member member(const char* declaration) {
    auto found = host.method("EnvironmentZQV", declaration);
    EXPECT_TRUE(found) << declaration;
    return found.value_or(FakeHost::Member{});
  }
  std::int32_t count() { return host.readIntProperty(object, "EnvironmentZQV", "Count"); }

  VELTobjectStruct* object = nullptr;
};

TEST_F(ZqvEnvironmentTest, CountIsZeroAndCannotBeAssigned) {
  EXPECT_EQ(count(), 0);
  // A setter of 0 means Count has none, so it cannot be assigned.
  EXPECT_EQ(host.property("EnvironmentZQV", "Count")->setter, 0u);
}

TEST_F(ZqvEnvironmentTest, LinesAndNamesAreNewEmptyStringArrays) {
  for (const char* declaration : {"Lines as string()", "Names as string()"}) {
    auto first = FakeHost::call<VELTobjectStruct*>(member(declaration).function, object);
    auto second = FakeHost::call<VELTobjectStruct*>(member(declaration).function, object);
    ASSERT_NE(first, nullptr);
    // Two calls give two distinct arrays, so each call makes a new one.
    EXPECT_NE(first, second);
    auto info = host.arrayInfo(first);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->elementType, kVELTArrayString);
    // An upper bound of -1 means the array has no elements.
    EXPECT_EQ(info->upperBound, -1);
    release(first);
    release(second);
  }
}

TEST_F(ZqvEnvironmentTest, LookupsGiveNilAndAddGivesFalse) {
  VELTstringStruct* name = host.newString("PATH", kVELTEncodingASCII);
  VELTstringStruct* value = host.newString("/bin", kVELTEncodingASCII);
  // For -1, 0 and 5 alike, the lookups answer nil and the Value setter changes nothing.
  for (std::int32_t index : {-1, 0, 5}) {
    EXPECT_EQ(FakeHost::call<VELTstringStruct*>(member("Name(Index as integer) as string").function, object, index),
              nullptr);
    auto valueMember = member("Value(Index as integer) as string");
    FakeHost::call<void>(valueMember.setter, object, index, value);
    EXPECT_EQ(FakeHost::call<VELTstringStruct*>(valueMember.function, object, index), nullptr);
  }
  EXPECT_FALSE(FakeHost::call<bool>(member("Add(name as string,value as string) as boolean").function, object, name,
                                    value));
  EXPECT_EQ(FakeHost::call<VELTstringStruct*>(member("Get(name as string) as string").function, object, name),
            nullptr);
  FakeHost::call<void>(member("Update").function, object);
  EXPECT_EQ(count(), 0);
  // Nothing was retained or released.
  EXPECT_EQ(name->refCount, 1);
  EXPECT_EQ(value->refCount, 1);
  release(name);
  release(value);
}

TEST_F(ZqvEnvironmentTest, WithoutTheArrayEntryLinesIsNil) {
  host.hideEntry("RuntimeArrayCreateSingleDimBoundedArray");
  EXPECT_EQ(FakeHost::call<VELTobjectStruct*>(member("Lines as string()").function, object), nullptr);
  EXPECT_EQ(FakeHost::call<VELTobjectStruct*>(member("Names as string()").function, object), nullptr);
  // Two lookups for two calls: a missing entry is asked for again on each use, not remembered as
  // missing.
  EXPECT_EQ(host.lookupCount("RuntimeArrayCreateSingleDimBoundedArray"), 2);
}

}  // namespace
