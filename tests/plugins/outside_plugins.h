// The three outside plug-in libraries loaded into the framework's real plug-in
// host, and calls into them the way the application makes them: by plug-in
// signature string through the entry lookup.
#pragma once

#include <string>

#include "host/plugin_call.h"
#include "host/plugin_entry_table.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace plugin_tests {

// Loads libZQVCFString, libZQVRegEx and libZQVUnixpath (and no other plug-in)
// from the build's plug-in folder, once per process.
void LoadOutsidePlugins();

// Calls the function bound to `signature`; a pending plug-in exception is
// thrown as qx::Raised.
template <class R, class... A>
R CallEntry(const char* signature, A... args) {
  return qx::host::callPluginSlot<R>(RuntimeLookupPluginEntrypoint(signature), signature, args...);
}

// Property setters take the param of their record after the object.
template <class V>
void SetProperty(const char* signature, qx::Object& object, V value) {
  const auto param = qx::host::pluginPropertyParam(signature);
  if (!param) throw std::runtime_error(std::string("no property bound to ") + signature);
  CallEntry<void>(signature, object.abi(), *param, value);
}

inline qx::Ref<qx::Object> AdoptObject(VELTobjectStruct* object) {
  return qx::Ref<qx::Object>::adopt(qx::Object::fromABI(object));
}

// The message of the framework exception that `body` raised; empty when it
// raised none.
template <class Body>
std::string RaisedMessage(Body&& body) {
  try {
    body();
  } catch (const qx::Raised& raised) {
    return raised.exception()->Message.utf8() + " [" + raised.exception()->classInfo().name() + "]";
  }
  return {};
}

}  // namespace plugin_tests
