/*
 * Keeps the resolver the host passes in and finds host entries by name through it. It then hands
 * class and method records to the host's registration entries, stamping class records with the
 * control version first.
 */
#include "plugin_glue/host_connection.h"

namespace plugin_glue {
namespace {

// Null until ConnectToHost runs, so every lookup made before then answers null.
VELTResolver gResolver = nullptr;

HostEntry<qx_entry::RegisterPluginVersion> gRegisterPluginVersion{"RegisterPluginVersion"};
HostEntry<qx_entry::RegisterClass> gRegisterClass{"PluginRegisterClass"};
HostEntry<qx_entry::RegisterClassExtension> gRegisterClassExtension{"PluginRegisterClassExtension"};
HostEntry<qx_entry::RegisterMethod> gRegisterMethod{"PluginRegisterMethod"};

}  // namespace

void ConnectToHost(VELTResolver resolver) {
  gResolver = resolver;
  // The version is announced only when the host has that entry; connecting goes on either way.
  if (auto announce = gRegisterPluginVersion.get()) announce(kControlVersion);
}

void* LookUpHostEntry(const char* name) {
  return gResolver != nullptr ? gResolver(name) : nullptr;
}

void RegisterClass(VELTclassDefinition& record) {
  // The version is stamped before the host sees the record.
  record.version = kControlVersion;
  if (auto registerClass = gRegisterClass.get()) registerClass(&record);
}

void RegisterClassExtension(VELTclassDefinition& record) {
  record.version = kControlVersion;
  if (auto registerExtension = gRegisterClassExtension.get()) registerExtension(&record);
}

void RegisterMethod(VELTmethodDefinition& record) {
  if (auto registerMethod = gRegisterMethod.get()) registerMethod(&record);
}

}  // namespace plugin_glue
