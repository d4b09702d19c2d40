// Loading plug-in libraries: every file of a folder, in file-name order, each
// opened once and kept open for the life of the process (their records and
// functions stay in use), its VELTPluginMain called with the host's resolver.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qx::host {

struct PluginLoadReport {
  std::vector<std::string> loaded;  // file names whose entry point ran
  std::vector<std::string> failed;  // file names reported on standard error
};

// Loads the plug-ins of `folder`. A file that is not a whole ELF shared
// object of this machine (cut short, of another class or machine), a symbolic
// link that leads nowhere, and a library that cannot be opened or has no
// VELTPluginMain are reported once on standard error with the file name and
// never opened further; the others still load. A library file loaded before,
// by whatever path, is not run again; a missing folder loads nothing.
PluginLoadReport loadPluginFolder(const std::filesystem::path& folder);

// The `Plugins/` folder beside the running executable.
std::filesystem::path pluginFolderBesideExecutable();

// Start-up: loads the `Plugins/` folder beside the executable, once per
// process; later calls do nothing. Runs before anything binds plug-in entries.
void loadPluginsBesideExecutable();

}  // namespace qx::host
