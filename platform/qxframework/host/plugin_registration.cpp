/*
 * Thin entry points that hand in-process records to the process-wide PluginRegistry, so built-in
 * controls pass the same checks and reports as loaded plug-ins.
 */
#include "host/plugin_registration.h"

#include "host/plugin_registry.h"

namespace qx::host {

const ClassInfo* registerPluginClass(VELTclassDefinition* record) {
  return PluginRegistry::instance().registerClass(record);
}

bool registerPluginClassExtension(VELTclassDefinition* record) {
  return PluginRegistry::instance().registerClassExtension(record);
}

bool registerPluginMethod(VELTmethodDefinition* record) {
  return PluginRegistry::instance().registerMethod(record);
}

}  // namespace qx::host
