/*
 * Makes, releases and raises host objects through entries looked up by name on first use. Each
 * step quietly does nothing when the host lacks its entry, so the object stays unmade or the
 * exception stays unraised.
 */
#include "plugin_glue/host_objects.h"

#include "plugin_glue/host_connection.h"
#include "plugin_glue/host_strings.h"

namespace plugin_glue {
namespace {

HostEntry<qx_entry::NewInstance> gNewInstance{"PluginNewInstance"};
HostEntry<qx_entry::UnlockObject> gUnlockObject{"VELTUnlockObject"};
HostEntry<qx_entry::RaiseException> gRaiseException{"RuntimeRaiseException"};
HostEntry<qx_entry::SetPropValueString> gSetPropValueString{"VELTSetPropValueString"};
HostEntry<qx_entry::SetPropValueInt> gSetPropValueInt{"VELTSetPropValueInt"};

}  // namespace

void ReleaseHostObject(VELTobjectStruct* object) {
  if (object == nullptr) return;
  if (auto unlock = gUnlockObject.get()) unlock(object);
}

OwnedHostObject NewHostObject(const char* className) {
  auto newInstance = gNewInstance.get();
  if (newInstance == nullptr) return nullptr;
  // The host may answer null, which comes back as an empty OwnedHostObject.
  return OwnedHostObject{newInstance(className)};
}

void RaiseHostException(const char* className, std::string_view message) {
  // Reporting must not fail in turn: without memory for the message the
  // exception goes without one.
  OwnedHostString text;
  try {
    text = NewUTF8HostString(message);
  } catch (...) {
  }
  OwnedHostObject exception = NewHostObject(className);
  // With neither the named class nor RuntimeException available, nothing is raised.
  if (!exception) exception = NewHostObject("RuntimeException");
  if (!exception) return;
  // When building the message failed, text is empty and a null string is passed as Message.
  if (auto setString = gSetPropValueString.get()) setString(exception.get(), "Message", text.get());
  if (auto setInt = gSetPropValueInt.get()) setInt(exception.get(), "ErrorNumber", 0);
  // The exception reference is released when it leaves scope, after the host has been asked to
  // raise it.
  if (auto raise = gRaiseException.get()) raise(exception.get());
}

}  // namespace plugin_glue
