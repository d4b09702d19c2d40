// The entry point: the version table, the records as the host receives them
// in both layouts, and the one exported symbol.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "expected_declarations.h"
#include "plugin_fixture.h"

namespace {

using quelba::test::FakeHost;

struct VersionCase {
  const char* name;
  std::optional<double> hostVersion;  // nullopt: the host has no "VELTGetQXVersion"
  // The version the plug-in must both store and announce for that host.
  std::int32_t controlVersion;
};

// load() takes a callback that sets up the fake host before the plug-in is loaded.
class ZqvVersionTest : public ZqvFreshPluginTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ZqvVersionTest, ChoosesTheControlVersionAndRegistersInOrder) {
  const VersionCase& c = GetParam();
  load([&](FakeHost& h) {
    if (c.hostVersion) {
      h.setVersion(*c.hostVersion);
    } else {
      h.hideEntry("VELTGetQXVersion");
    }
  });
  // The chosen version is checked twice: as stored in the plug-in's glue and as announced to the
  // host.
  EXPECT_EQ(*glue->controlVersion, c.controlVersion);
  EXPECT_EQ(host.announcedControlVersion(), c.controlVersion);

  const auto& registrations = host.registrations();
  // Exactly four records, in order: the two classes, the application extension, then the one
  // global method.
  ASSERT_EQ(registrations.size(), 4u);
  const char* expectedNames[] = {"EnvironmentZQV", "ProcessZQV", "application"};
  const FakeHost::RecordKind expectedKinds[] = {FakeHost::RecordKind::Class, FakeHost::RecordKind::Class,
                                                FakeHost::RecordKind::ClassExtension};
  // Per-instance data sizes; the extension adds no instance data, hence 0.
  const std::int32_t expectedSizes[] = {16, 32, 0};
  for (int i = 0; i < 3; ++i) {
    auto* record = static_cast<VELTclassDefinition*>(registrations[i].record);
    EXPECT_EQ(registrations[i].kind, expectedKinds[i]);
    EXPECT_STREQ(record->name, expectedNames[i]);
    // Every record carries the control version chosen for this host.
    EXPECT_EQ(record->version, c.controlVersion);
    EXPECT_EQ(record->dataSize, expectedSizes[i]);
    EXPECT_EQ(record->flags, kVELTClassFlags);
  }
  EXPECT_EQ(registrations[3].kind, FakeHost::RecordKind::Method);
  auto* global = static_cast<VELTmethodDefinition*>(registrations[3].record);
  EXPECT_STREQ(global->declaration, "CountProcessesZQV as integer");
  EXPECT_EQ(global->flags, kVELTMethodFlags);
  // The two trailing words of the method record must stay zero.
  EXPECT_EQ(global->word4, 0u);
  EXPECT_EQ(global->word5, 0u);
}

// Each threshold is tried at and just below it: 2013.03 gives 12, 2013.02 and 2013.0 give 11,
// 2012.5 and 2012.0 give 10, and 2011.99 gives 9. A missing entry also gives 9, and so does NaN,
// since every comparison with NaN is false.
INSTANTIATE_TEST_SUITE_P(
    Table, ZqvVersionTest,
    ::testing::Values(VersionCase{"v2013_03", 2013.03, 12}, VersionCase{"v2013_02", 2013.02, 11},
                      VersionCase{"v2013_0", 2013.0, 11}, VersionCase{"v2012_5", 2012.5, 10},
                      VersionCase{"v2012_0", 2012.0, 10}, VersionCase{"v2011_99", 2011.99, 9},
                      VersionCase{"Missing", std::nullopt, 9},
                      VersionCase{"NaN", std::numeric_limits<double>::quiet_NaN(), 9}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether an address lies in a loaded library (the static tables) or not (heap).
bool inLoadedLibrary(std::uintptr_t address) {
  Dl_info info{};
  // dladdr returns nonzero only for an address inside a mapped object, so the plug-in's static
  // tables pass and malloc'd copies do not.
  return dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname != nullptr;
}

using ZqvRecordLayoutTest = ZqvFreshPluginTest;

// A host at the default version gets pointers straight into the plug-in's own tables, not copies.
TEST_F(ZqvRecordLayoutTest, CurrentHostGetsTheStaticTables) {
  load();
  for (const char* name : {"EnvironmentZQV", "ProcessZQV"}) {
    const VELTclassDefinition* record = host.registeredClass(name);
    ASSERT_NE(record, nullptr) << name;
    EXPECT_TRUE(inLoadedLibrary(reinterpret_cast<std::uintptr_t>(record)));
    EXPECT_TRUE(inLoadedLibrary(record->properties));
    EXPECT_TRUE(inLoadedLibrary(record->methods));
  }
  const VELTclassDefinition* process = host.registeredClass("ProcessZQV");
  // 14 properties, 21 methods and 5 shared methods make the 40 process declarations the
  // shipped-library test counts.
  EXPECT_EQ(process->propertyCount, 14);
  EXPECT_EQ(process->methodCount, 21);
  EXPECT_EQ(process->sharedMethodCount, 5);
  EXPECT_EQ(host.registeredClass("application", FakeHost::RecordKind::ClassExtension)->methodCount, 19);
}

// 2011.0 is below every threshold, so the plug-in registers version-9 records and converts the
// tables into new memory.
TEST_F(ZqvRecordLayoutTest, OlderHostGetsVersion9Tables) {
  load([](FakeHost& h) { h.setVersion(2011.0); });
  const VELTclassDefinition* environment = host.registeredClass("EnvironmentZQV");
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(environment->version, 9);
  EXPECT_EQ(environment->dataSize, 16);
  // The offset puts instance data right after the host's object header.
  EXPECT_EQ(environment->dataOffset, FakeHost::kObjectHeaderSize);
  EXPECT_FALSE(inLoadedLibrary(environment->properties));  // a converted copy
  // Words the version-9 record has no use for are left at zero.
  EXPECT_EQ(environment->word16, 0u);
  EXPECT_EQ(environment->word17, 0u);
  EXPECT_EQ(environment->word25, 0u);

  const auto* count = reinterpret_cast<const VELTproperty9*>(environment->properties);
  EXPECT_EQ(environment->propertyCount, 1);
  EXPECT_STREQ(count->name, "Count");
  EXPECT_STREQ(count->type, "Integer");
  EXPECT_EQ(count->flags, kVELTPropertyFlags);
  // Count is read through the field-backed marker and has no setter.
  EXPECT_EQ(count->getter, kVELTFieldBacked);
  EXPECT_EQ(count->setter, 0u);
  EXPECT_EQ(count->param, 0);

  const auto* methods = reinterpret_cast<const VELTmethodDefinition9*>(environment->methods);
  ASSERT_EQ(environment->methodCount, 7);
  EXPECT_STREQ(methods[0].declaration, "Lines as string()");
  EXPECT_STREQ(methods[6].declaration, "Add(name as string,value as string) as boolean");
  EXPECT_NE(methods[4].setter, 0u);  // Value is assignable
  for (int i = 0; i < 7; ++i) EXPECT_EQ(methods[i].flags, kVELTMethodFlags);

  const VELTclassDefinition* process = host.registeredClass("ProcessZQV");
  // Pointer arithmetic in VELTproperty9 units, so index 13 is found only if the converted table is
  // packed version-9 records.
  const auto* lasterror = reinterpret_cast<const VELTproperty9*>(process->properties) + 13;
  EXPECT_STREQ(lasterror->name, "Lasterror");
  EXPECT_EQ(lasterror->getter, kVELTFieldBacked);
  EXPECT_EQ(lasterror->setter, kVELTFieldBacked);
  EXPECT_EQ(lasterror->param, 4);
  const auto* shared = reinterpret_cast<const VELTmethodDefinition9*>(process->sharedMethods);
  EXPECT_STREQ(shared[1].declaration, "CurrentProcessID as integer");

  // The members still work through the shorter records.
  VELTobjectStruct* object = host.newInstance("EnvironmentZQV");
  // A fresh instance reads Count as 0 through the converted records.
  EXPECT_EQ(host.readIntProperty(object, "EnvironmentZQV", "Count"), 0);
  release(object);
}

// The version-9 conversion sizes tables in 32 bits, as the host does.
struct FixCase {
  const char* name;
  // Whether the record's property and method pointers are set at all.
  bool withTable;
  // Put in both the property and the method count.
  std::int32_t count;
  // Whether the converted record must end up with nonzero table pointers.
  bool converted;
};

class ZqvFixClassTest : public ZqvPluginTest, public ::testing::WithParamInterface<FixCase> {};

TEST_P(ZqvFixClassTest, ConvertsTablesWithinTheSizeRule) {
  const FixCase& c = GetParam();
  // Getter 1 and param 3 are marked values, so the copy can be traced into the version-9 record.
  VELTproperty property{0, "P", "Integer", 6, 1, 2, 3, 0, 0, 0, 0, 0};
  VELTmethodDefinition method{7, 8, "M", 4, 0, 0};
  VELTclassDefinition record{};
  record.version = 12;
  record.name = "X";
  record.properties = c.withTable ? reinterpret_cast<std::uintptr_t>(&property) : 0;
  record.propertyCount = c.count;
  record.methods = c.withTable ? reinterpret_cast<std::uintptr_t>(&method) : 0;
  record.methodCount = c.count;
  record.word25 = 99;

  // The test frees the returned record and both tables with std::free, so fixClass must allocate
  // them in a way std::free accepts.
  VELTclassDefinition9* fixed = glue->fixClass(&record);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->propertyCount, c.count);
  EXPECT_EQ(fixed->methodCount, c.count);
  // The pointers are nonzero only when the tables were converted; the counts are kept as given
  // either way.
  EXPECT_EQ(fixed->properties != 0, c.converted);
  EXPECT_EQ(fixed->methods != 0, c.converted);
  // Reads the first converted record only when there is one.
  if (c.converted && c.count > 0) {
    const auto* p = reinterpret_cast<const VELTproperty9*>(fixed->properties);
    EXPECT_STREQ(p->name, "P");
    EXPECT_EQ(p->getter, 1u);
    EXPECT_EQ(p->param, 3);
    EXPECT_STREQ(reinterpret_cast<const VELTmethodDefinition9*>(fixed->methods)->declaration, "M");
  }
  std::free(reinterpret_cast<void*>(fixed->properties));
  std::free(reinterpret_cast<void*>(fixed->methods));
  std::free(fixed);
}

// A count with no table leaves the pointers null, and a negative count converts nothing. If the
// record size is a multiple of 16, 0x10000001 times it wraps in 32 bits to exactly one record's
// size, since 0x10000000 × 16 is 2^32.
INSTANTIATE_TEST_SUITE_P(
    Table, ZqvFixClassTest,
    ::testing::Values(FixCase{"OneRecord", true, 1, true}, FixCase{"CountWithoutTable", false, 3, false},
                      FixCase{"NegativeCount", true, -1, false},
                      // count × record size wraps to a small size: only what fits is copied.
                      FixCase{"WrappingCount", true, 0x10000001, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Declarations are compared as whole lists, so their order counts too.
TEST_F(ZqvRecordLayoutTest, EveryDeclarationIsRegistered) {
  load();
  using namespace zqv_expected;
  EXPECT_EQ(host.declarations("EnvironmentZQV"), environment);
  EXPECT_EQ(host.declarations("ProcessZQV"), process);
  EXPECT_EQ(host.declarations("application"), application);
  EXPECT_TRUE(host.globalMethod("CountProcessesZQV as integer").has_value());
  // Only the documented members are assignable.
  EXPECT_NE(host.method("application", "FrontmostZQV as Boolean")->setter, 0u);
  EXPECT_NE(host.method("ProcessZQV", "Priority as integer")->setter, 0u);
  EXPECT_NE(host.sharedMethod("ProcessZQV", "Priority(ProcessID as integer) as integer")->setter, 0u);
}

TEST_F(ZqvRecordLayoutTest, ShippedLibraryRegistersTheSameRecords) {
  // Loads the shipped library file itself rather than the glue built into the test.
  host.loadPlugin(shippedPluginPath());
  ASSERT_EQ(host.registrations().size(), 4u);
  EXPECT_EQ(host.declarations("ProcessZQV").size(), 40u);
  EXPECT_EQ(host.declarations("application").size(), 19u);
}

TEST(ZqvShippedLibrary, ExportsVELTPluginMainAlone) {
  // nm -D --defined-only lists each dynamic symbol the library defines, as address, type and name.
  const std::string command = "nm -D --defined-only '" + shippedPluginPath() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char address[64], type[8], name[400];
    // The field widths fit the buffers; any line without all three fields is skipped.
    if (std::sscanf(line, "%63s %7s %399s", address, type, name) != 3) continue;
    const std::string symbol = name;
    // Symbols the linker itself defines in every library.
    if (symbol == "_edata" || symbol == "_end" || symbol == "__bss_start" || symbol == "_init" ||
        symbol == "_fini") {
      continue;
    }
    symbols.insert(symbol);
  }
  // pclose returns nm's exit status; 0 means it ran and read the library.
  EXPECT_EQ(pclose(pipe), 0);
  // After the linker's own symbols are dropped, the entry point must be the only one left.
  EXPECT_EQ(symbols, std::set<std::string>{"VELTPluginMain"});
}

}  // namespace
