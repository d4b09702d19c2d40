// Host entries for objects, properties by name and exceptions.
#include "host/host_entry_functions.h"
#include "host/pending_exception.h"
#include "host/plugin_registry.h"
#include "runtime/class_info.h"
#include "runtime/exception.h"

namespace qx::host::entries {
namespace {

// Plug-in classes are looked up first, then framework exception classes by name, then any
// registered framework class that has a factory. A name found in none gives nil. A plug-in class
// therefore takes precedence over a framework class of the same name.
Ref<Object> makeByName(std::string_view name) {
  if (const PluginClass* cls = PluginRegistry::instance().findClass(name)) return cls->newInstance();
  if (Ref<RuntimeException> exception = makeException(name)) return exception;
  const ClassInfo* cls = ClassRegistry::instance().find(name);
  if (cls && cls->factory) return cls->factory();
  return nullptr;
}

}  // namespace

VELTobjectStruct* NewInstance(const char* className) {
  return guardEntry<VELTobjectStruct*>(nullptr, [&]() -> VELTobjectStruct* {
    if (!className) return nullptr;
    // leak hands the object's reference to the caller, so the plug-in owns it and must unlock it.
    // A null className or an unknown class answers nil without a pending exception.
    Ref<Object> object = makeByName(className);
    return object ? object.leak()->abi() : nullptr;
  });
}

void LockObject(VELTobjectStruct* object) {
  // Not wrapped in guardEntry: only a reference count changes, and nil is ignored.
  if (object) Object::fromABI(object)->retain();
}

void UnlockObject(VELTobjectStruct* object) {
  if (object) Object::fromABI(object)->release();
}

void RaiseException(VELTobjectStruct* exception) {
  guardEntry([&] {
    // retain gives the pending exception a reference of its own, so the plug-in keeps, and still
    // releases, the one it passed.
    Ref<Object> object = Ref<Object>::retain(Object::fromABI(exception));
    if (!object) {
      setPendingException(nullptr);  // raising nil is a NilObjectException
      return;
    }
    Ref<RuntimeException> raised = checkedCast<RuntimeException>(object);
    // An object that is not an exception is replaced by a RuntimeException naming its class, so
    // something is always pending.
    if (!raised) {
      raised = make<RuntimeException>();
      raised->Message = String("An object of class " + object->classInfo().name() +
                               " was raised, which is not an exception");
    }
    setPendingException(std::move(raised));
  });
}

void SetPropValueString(VELTobjectStruct* object, const char* property, VELTstringStruct* value) {
  guardEntry([&] {
    if (!object) raiseNilObject();
    if (!property) raiseRuntime("No property name given");
    // String::retain takes a reference of the host's own for the call; the plug-in's reference to
    // value stays its own.
    setProperty(*Object::fromABI(object), property, String::retain(value));
  });
}

void SetPropValueInt(VELTobjectStruct* object, const char* property, std::int32_t value) {
  guardEntry([&] {
    if (!object) raiseNilObject();
    if (!property) raiseRuntime("No property name given");
    Object& target = *Object::fromABI(object);
    // An integer goes into whatever numeric kind the property is.
    PropertyValue converted = value;
    // Example: 1 into a Boolean property becomes true, and 7 into a Double becomes 7.0. For an
    // unknown property the int32 is passed on unchanged and setProperty decides.
    if (const PropertyInfo* info = target.classInfo().findProperty(property)) {
      switch (info->type) {
        case PropertyType::Boolean: converted = value != 0; break;
        case PropertyType::Color: converted = Color{static_cast<std::uint32_t>(value)}; break;
        case PropertyType::Single: converted = static_cast<float>(value); break;
        case PropertyType::Double: converted = static_cast<double>(value); break;
        default: break;
      }
    }
    setProperty(target, property, converted);
  });
}

}  // namespace qx::host::entries
