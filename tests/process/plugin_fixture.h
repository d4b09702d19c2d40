// A fake host with a fresh copy of the plug-in loaded into it.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "fake_host.h"
#include "glue_table.h"

// The real plug-in and its test build (the same objects plus the glue table).
inline std::string shippedPluginPath() { return ZQV_PLUGIN_PATH; }
inline std::string testablePluginPath() { return ZQV_TESTABLE_PATH; }

class ZqvPluginTest : public ::testing::Test {
 protected:
  void SetUp() override { load(); }

  // Loads a fresh copy; `prepare` shapes the host before the entry point runs.
  void load(const std::function<void(quelba::test::FakeHost&)>& prepare = {}) {
    if (prepare) prepare(host);
    auto plugin = host.loadPlugin(testablePluginPath());
    glue = plugin.symbol<ZQVProcessGlueFunction>("ZQVProcessGlue")();
  }

  // Releases what a member returned.
  void release(VELTstringStruct* string) { host.unlockString(string); }
  void release(VELTobjectStruct* object) { host.unlockObject(object); }

  quelba::test::FakeHost host;
  const ZQVProcessGlueTable* glue = nullptr;
};

// The same, with the entry point run by the test itself.
class ZqvFreshPluginTest : public ZqvPluginTest {
 protected:
  void SetUp() override {}
};
