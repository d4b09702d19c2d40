// The real host loads the shipped plug-in and binds every one of its
// declarations by its signature string.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "expected_declarations.h"
#include "host/plugin_loader.h"
#include "host/plugin_registry.h"

namespace {

using qx::host::PluginRegistry;

TEST(ZqvRealHost, BindsEveryDeclarationOfThePlugin) {
  const auto report = qx::host::loadPluginFolder(ZQV_PLUGIN_DIR);
  // Stops here if the folder load did not report the shipped library, since every lookup below
  // would fail for that one reason.
  ASSERT_NE(std::find(report.loaded.begin(), report.loaded.end(), "libZQVProcess.so"), report.loaded.end());
  const PluginRegistry& registry = PluginRegistry::instance();

  for (const auto& name : {std::string("Count")}) {
    EXPECT_TRUE(registry.findProperty("EnvironmentZQV", name)) << name;
  }
  // Starts at 1, skipping entry 0; the rest are bound as methods keyed by class name, a dot and
  // the full signature.
  for (std::size_t i = 1; i < zqv_expected::environment.size(); ++i) {
    EXPECT_NE(registry.lookup("EnvironmentZQV." + zqv_expected::environment[i]), nullptr)
        << zqv_expected::environment[i];
  }
  const auto& process = zqv_expected::process;
  for (std::size_t i = 0; i < process.size(); ++i) {
    // The first kProcessPropertyCount entries of the process list are properties looked up by
    // name; later entries are methods looked up by full key.
    if (i < zqv_expected::kProcessPropertyCount) {
      EXPECT_TRUE(registry.findProperty("ProcessZQV", process[i])) << process[i];
    } else {
      EXPECT_NE(registry.lookup("ProcessZQV." + process[i]), nullptr) << process[i];
    }
  }
  // Accessors are keyed by the property declaration plus ".Get" or ".Set", keeping its type when
  // there is one, as in "Priority as integer".
  EXPECT_NE(registry.lookup("ProcessZQV.Name.Get"), nullptr);
  EXPECT_NE(registry.lookup("ProcessZQV.Visible.Set"), nullptr);
  EXPECT_NE(registry.lookup("ProcessZQV.Priority as integer.Set"), nullptr);
  EXPECT_NE(registry.lookup("ProcessZQV.__init"), nullptr);
  EXPECT_NE(registry.lookup("ProcessZQV.__exit"), nullptr);
  for (const auto& declaration : zqv_expected::application) {
    EXPECT_NE(registry.lookup("application." + declaration), nullptr) << declaration;
  }
  // The one member the checker itself binds.
  EXPECT_NE(registry.lookup("application.FrontmostZQV as Boolean.Set"), nullptr);
  EXPECT_NE(registry.lookup("CountProcessesZQV as integer"), nullptr);
  // 12 is the highest control version in the version table the registration test checks.
  EXPECT_EQ(registry.announcedControlVersion(), 12);
}

}  // namespace
