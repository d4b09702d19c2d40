/*
 * Loads the fixture plug-in folder once per test process through the host's own loader, keeping
 * its report and whatever it wrote to standard error. It also reaches functions the fixture
 * libraries export by finding the already-loaded library with dlopen and RTLD_NOLOAD. Each helper
 * calls loadFixtures first, so the library is loaded before it is looked up. A missing library or
 * symbol gives a fallback value instead of a crash.
 */
#include "host_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace host_test {
namespace {

// Returns null if the library is not already loaded or lacks the symbol.
void* fixtureSymbol(const char* library, const char* symbol) {
  const std::string path = std::string(HOST_FIXTURE_DIR) + "/" + library;
  // Already loaded by the host; this only finds it (and drops the count again).
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return nullptr;
  void* address = ::dlsym(handle, symbol);
  ::dlclose(handle);
  return address;
}

}  // namespace

const LoadedFixtures& loadFixtures() {
  // The static initializer runs only once. The heap object is never freed, so the returned
  // reference stays valid until exit.
  static const LoadedFixtures* loaded = [] {
    auto* result = new LoadedFixtures;
    // Standard error is captured so that diagnostics holds exactly what the loading printed.
    testing::internal::CaptureStderr();
    result->report = qx::host::loadPluginFolder(HOST_FIXTURE_DIR);
    result->diagnostics = testing::internal::GetCapturedStderr();
    return result;
  }();
  return *loaded;
}

std::string fixtureEvents() {
  loadFixtures();
  auto events = reinterpret_cast<const char* (*)()>(fixtureSymbol("liba_current.so", "HostFixtureEvents"));
  // Placeholder text makes a failed comparison show why the events are missing.
  return events ? events() : "(fixture not loaded)";
}

void clearFixtureEvents() {
  loadFixtures();
  auto clear = reinterpret_cast<void (*)()>(fixtureSymbol("liba_current.so", "HostFixtureClearEvents"));
  if (clear) clear();
}

std::int32_t recordDataOffset(const char* library, const char* className) {
  loadFixtures();
  auto offset = reinterpret_cast<std::int32_t (*)(const char*)>(fixtureSymbol(library, "HostFixtureDataOffset"));
  // -2 stands for a missing library or symbol.
  return offset ? offset(className) : -2;
}

}  // namespace host_test
