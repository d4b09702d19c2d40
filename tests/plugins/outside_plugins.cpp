#include "outside_plugins.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "host/plugin_loader.h"

namespace plugin_tests {

void LoadOutsidePlugins() {
  static const bool loaded = [] {
    // A folder of its own holding links to the three libraries, so that the
    // test sees these plug-ins alone whatever else the build put beside them.
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quelba-outside-plugins-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* library : {"libZQVCFString.so", "libZQVRegEx.so", "libZQVUnixpath.so"})
      fs::create_symlink(fs::path(QUELBA_PLUGIN_DIR) / library, folder / library);
    const qx::host::PluginLoadReport report = qx::host::loadPluginFolder(folder);
    fs::remove_all(folder);
    if (report.loaded.size() != 3 || !report.failed.empty())
      throw std::runtime_error("the outside plug-ins did not all load");
    return true;
  }();
  (void)loaded;
}

}  // namespace plugin_tests
