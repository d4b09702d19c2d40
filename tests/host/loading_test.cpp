#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "host/plugin_entry_table.h"
#include "host/plugin_loader.h"
#include "host/plugin_registry.h"
#include "host_fixture.h"

namespace {

using host_test::loadFixtures;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int linesMentioning(const std::string& text, const std::string& needle) {
  int count = 0;
  for (const std::string& line : linesOf(text)) count += line.find(needle) != std::string::npos;
  return count;
}

TEST(HostLoading, LoadsEveryLibraryInNameOrderAndReportsTheBrokenOnesOnce) {
  const auto& loaded = loadFixtures();
  EXPECT_EQ(loaded.report.loaded, (std::vector<std::string>{"liba_current.so", "libb_legacy.so"}));
  EXPECT_EQ(loaded.report.failed, (std::vector<std::string>{"libc_not_elf.so", "libd_no_entry.so"}));
  EXPECT_EQ(linesMentioning(loaded.diagnostics, "libc_not_elf.so"), 1) << loaded.diagnostics;
  EXPECT_EQ(linesMentioning(loaded.diagnostics, "libd_no_entry.so"), 1) << loaded.diagnostics;
  EXPECT_EQ(linesMentioning(loaded.diagnostics, "VELTPluginMain"), 1) << loaded.diagnostics;
}

TEST(HostLoading, ASecondLoadOfTheSameFolderRunsNoEntryPointAgain) {
  loadFixtures();
  testing::internal::CaptureStderr();
  qx::host::PluginLoadReport again = qx::host::loadPluginFolder(HOST_FIXTURE_DIR);
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(again.loaded.empty());
  // The broken ones are not remembered as loaded, so they are named again.
  EXPECT_EQ(again.failed.size(), 2u);
  EXPECT_EQ(linesMentioning(diagnostics, "refused"), 0) << diagnostics;
}

TEST(HostLoading, AMissingFolderLoadsNothing) {
  testing::internal::CaptureStderr();
  auto report = qx::host::loadPluginFolder("/nonexistent/quelba/Plugins");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(report.loaded.empty());
  EXPECT_TRUE(report.failed.empty());
}

// Refused records: one line each on standard error, never a crash, and what
// else the plug-in registered stays registered.
TEST(HostLoading, RefusedRecordsAreReportedOnceAndNothingElseIsLost) {
  const std::string& diagnostics = loadFixtures().diagnostics;
  struct Refusal {
    const char* needle;
  };
  const Refusal refusals[] = {
      {"\"NullTableZQV\" refused: property table is null but its count is 2"},
      {"\"BadMembersZQV\": method record with a null declaration refused"},
      {"\"Broken(a as\" cannot be parsed"},
      {"\"BadMembersZQV\": property record with a null name refused"},
      {"field of property \"Outside\" at offset 6 lies outside the 8 bytes"},
      {"global method record with a null declaration refused"},
      {"\"Also(x as\" cannot be parsed"},
      // A member without a function would shadow the real one of that name.
      {"class \"SubCounterZQV\": method \"Add(amount as integer) as integer\" has no function; refused"},
      {"extension of \"application\": method \"HelloZQV as string\" has no function; refused"},
      {"extension of \"application\": method \"FlagZQV as Boolean\" has no function; refused"},
      {"global method \"LastZQV as integer\" has no function; refused"},
      {"class \"SubCounterZQV\": property \"Count\" has neither getter nor setter; refused"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(linesMentioning(diagnostics, r.needle), 1) << r.needle << "\n" << diagnostics;
  }
  EXPECT_EQ(linesMentioning(diagnostics, "liba_current.so"), 12) << diagnostics;

  auto& registry = qx::host::PluginRegistry::instance();
  EXPECT_EQ(registry.findClass("NullTableZQV"), nullptr);
  struct Kept {
    const char* signature;
  };
  const Kept kept[] = {
      {"BadMembersZQV.Good as integer"},
      {"TwiceZQV(n as integer) as integer"},
      {"LastZQV as integer"},
      {"CounterZQV.Add(amount as integer) as integer"},
  };
  for (const Kept& k : kept) EXPECT_NE(RuntimeLookupPluginEntrypoint(k.signature), nullptr) << k.signature;
  // What the refused members would have shadowed binds to the real function.
  EXPECT_EQ(RuntimeLookupPluginEntrypoint("SubCounterZQV.Add(amount as integer) as integer"),
            RuntimeLookupPluginEntrypoint("CounterZQV.Add(amount as integer) as integer"));
  EXPECT_NE(RuntimeLookupPluginEntrypoint("application.HelloZQV as string"), nullptr);
  EXPECT_NE(RuntimeLookupPluginEntrypoint("application.FlagZQV as Boolean"), nullptr);
  auto last = reinterpret_cast<std::int32_t (*)()>(RuntimeLookupPluginEntrypoint("LastZQV as integer"));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last(), 99);
  auto count = registry.findProperty("SubCounterZQV", "Count");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->declaringClass, registry.findClass("CounterZQV"));
  ASSERT_NE(registry.findClass("BadMembersZQV"), nullptr);
  auto inside = registry.findProperty("BadMembersZQV", "Inside");
  EXPECT_TRUE(inside);
  EXPECT_FALSE(registry.findProperty("BadMembersZQV", "Outside"));
}

TEST(HostLoading, TheLastAnnouncedControlVersionIsRecorded) {
  loadFixtures();
  EXPECT_EQ(qx::host::PluginRegistry::instance().announcedControlVersion(), 9);  // the legacy fixture, loaded last
}

}  // namespace
