/*
 * Host-side helpers that reach plug-in objects by property or class name. findField walks from the
 * object's own plug-in class through its plug-in bases and stops at the first class that declares
 * the property. A derived class's property therefore shadows a base's, and the field offset is
 * taken within the declaring class's data. newPluginObject creates an object and then throws any
 * exception a constructor left pending.
 */
#include "host/plugin_call.h"

#include <string>

#include "host/plugin_class.h"
#include "host/plugin_registry.h"
#include "runtime/exception.h"

namespace qx::host {
namespace {

struct FieldOf {
  PluginObject* object;
  const PluginClass* declaringClass;
  const PluginProperty* property;
};

FieldOf findField(Object& object, std::string_view property) {
  PluginObject* plugin = asPluginObject(&object);
  if (plugin) {
    // A framework object that is not a plug-in object falls through to the error below.
    for (const PluginClass* c = &plugin->pluginClass(); c; c = c->pluginBase()) {
      if (const PluginProperty* p = c->pluginMembers().findProperty(property)) return {plugin, c, p};
    }
  }
  raiseRuntime(String("The class " + object.classInfo().name() + " has no field property " +
                      std::string(property)));
}

}  // namespace

void raiseMissingPluginEntry(const char* signature) {
  raiseRuntime(String(std::string("Plug-in entry point not found: ") + (signature ? signature : "(null)")));
}

Ref<Object> newPluginObject(std::string_view className) {
  const PluginClass* cls = PluginRegistry::instance().findClass(className);
  if (!cls) raiseRuntime(String("No plug-in registered the class " + std::string(className)));
  Ref<Object> object = cls->newInstance();
  // If a constructor raised, object is released as the exception leaves, which runs its
  // destructors.
  throwPendingException();
  return object;
}

PropertyValue readField(Object& object, std::string_view property) {
  FieldOf field = findField(object, property);
  return readFieldValue(*field.object, *field.declaringClass, *field.property);
}

void writeField(Object& object, std::string_view property, const PropertyValue& value) {
  FieldOf field = findField(object, property);
  writeFieldValue(*field.object, *field.declaringClass, *field.property, value);
}

String readStringField(Object& object, std::string_view property) {
  PropertyValue value = readField(object, property);
  // Example: an Int32 field reads as int32 and is refused here with a RuntimeException.
  if (auto* text = std::get_if<String>(&value)) return *text;
  raiseRuntime(String("The property " + std::string(property) + " is no String field"));
}

std::optional<std::int32_t> pluginPropertyParam(std::string_view signature) {
  auto bound = PluginRegistry::instance().findPropertyBinding(signature);
  // Nothing when the signature binds no plug-in property.
  if (!bound) return std::nullopt;
  return bound->property->param;
}

}  // namespace qx::host
