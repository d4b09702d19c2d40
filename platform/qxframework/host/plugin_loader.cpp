#include "host/plugin_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "host/host_resolver.h"
#include "host/pending_exception.h"
#include "host/plugin_registry.h"
#include "qx/plugin_abi.h"

namespace qx::host {
namespace {

std::set<std::string>& loadedPaths() {
  static auto* paths = new std::set<std::string>;  // libraries stay loaded to the end
  return *paths;
}

void reportFailure(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "qxframework: plug-in %s not loaded: %s\n", file.c_str(), why.c_str());
}

}  // namespace

PluginLoadReport loadPluginFolder(const std::filesystem::path& folder) {
  PluginLoadReport report;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code statError;
    if (entry.is_regular_file(statError)) files.push_back(entry.path());
  }
  // A stable order: plug-ins may build on classes that others registered.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });

  PluginRegistry& registry = PluginRegistry::instance();
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    std::error_code canonicalError;
    const std::string key = std::filesystem::weakly_canonical(file, canonicalError).string();
    if (loadedPaths().count(key)) continue;

    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      reportFailure(name, why ? why : "cannot be opened");
      report.failed.push_back(name);
      continue;
    }
    auto main = reinterpret_cast<VELTPluginMainFunction>(::dlsym(library, "VELTPluginMain"));
    if (!main) {
      reportFailure(name, "it has no VELTPluginMain");
      report.failed.push_back(name);
      ::dlclose(library);  // nothing of it is in use
      continue;
    }
    loadedPaths().insert(key);
    registry.setCurrentPlugin(name);
    try {
      main(kHostResolver);
    } catch (...) {
      std::fprintf(stderr, "qxframework: plug-in %s: its entry point failed\n", name.c_str());
    }
    // What the entry point left pending belongs to no caller.
    takePendingException();
    registry.setCurrentPlugin({});
    report.loaded.push_back(name);
  }
  return report;
}

std::filesystem::path pluginFolderBesideExecutable() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "Plugins";
  return executable.parent_path() / "Plugins";
}

void loadPluginsBesideExecutable() {
  static bool done = false;
  if (done) return;
  done = true;
  loadPluginFolder(pluginFolderBesideExecutable());
}

}  // namespace qx::host
