// Registering records from inside the process (the framework's built-in
// plug-in controls), through the same code as the plug-ins' entries.
#pragma once

#include <cstdint>

#include "host/host_resolver.h"
#include "qx/plugin_abi.h"
#include "runtime/class_info.h"

namespace qx::host {

// As "PluginRegisterClass": the new class, or null when the record is refused.
const ClassInfo* registerPluginClass(VELTclassDefinition* record);
// As "PluginRegisterClassExtension" (members added to a framework class by
// name, resolved when bound) and "PluginRegisterMethod".
bool registerPluginClassExtension(VELTclassDefinition* record);
bool registerPluginMethod(VELTmethodDefinition* record);

}  // namespace qx::host
