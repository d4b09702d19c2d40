// Host entries for registration and the version handshake.
#include "host/host_entry_functions.h"
#include "host/host_resolver.h"
#include "host/pending_exception.h"
#include "host/plugin_registry.h"

namespace qx::host::entries {

// Only stores the number. Nothing here checks it against the host's own version, and a later
// announcement replaces an earlier one.
void RegisterPluginVersion(std::int32_t controlVersion) {
  PluginRegistry::instance().announceControlVersion(controlVersion);
}

double GetQXVersion() { return kQXVersion; }

// The registry's answer is dropped. A refused record is reported on standard error, and the
// plug-in learns nothing of it.
void RegisterClass(VELTclassDefinition* record) {
  guardEntry([&] { PluginRegistry::instance().registerClass(record); });
}

void RegisterClassExtension(VELTclassDefinition* record) {
  guardEntry([&] { PluginRegistry::instance().registerClassExtension(record); });
}

void RegisterMethod(VELTmethodDefinition* record) {
  guardEntry([&] { PluginRegistry::instance().registerMethod(record); });
}

}  // namespace qx::host::entries
