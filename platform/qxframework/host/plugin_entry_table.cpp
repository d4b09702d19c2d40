#include "host/plugin_entry_table.h"

#include <memory>
#include <vector>

#include "host/plugin_registry.h"

namespace {

std::vector<std::unique_ptr<void*[]>>& tables() {
  static auto* all = new std::vector<std::unique_ptr<void*[]>>;  // never freed: slots stay in use
  return *all;
}

}  // namespace

extern "C" void** RuntimeAllocatePluginEntrypointsTable(std::int32_t count) {
  if (count < 0) return nullptr;
  // One slot at least, so that an empty table is still a distinct address.
  tables().push_back(std::make_unique<void*[]>(static_cast<std::size_t>(count > 0 ? count : 1)));
  return tables().back().get();
}

extern "C" void* RuntimeLookupPluginEntrypoint(const char* signature) {
  if (!signature) return nullptr;
  return qx::host::PluginRegistry::instance().lookup(signature);
}
