// The fixture plug-ins, loaded once per test process through the real loader,
// and the functions they export for the tests to look inside.
#pragma once

#include <cstdint>
#include <string>

#include "host/plugin_loader.h"

namespace host_test {

struct LoadedFixtures {
  qx::host::PluginLoadReport report;
  std::string diagnostics;  // what the loading wrote on standard error
};

// Loads HOST_FIXTURE_DIR the first time; the same result afterwards.
const LoadedFixtures& loadFixtures();

// The event log of the current-version fixture ("+Counter", "-Sub", ...).
std::string fixtureEvents();
void clearFixtureEvents();
// The dataOffset word of a fixture's class record as the plug-in sees it.
std::int32_t recordDataOffset(const char* library, const char* className);

}  // namespace host_test
