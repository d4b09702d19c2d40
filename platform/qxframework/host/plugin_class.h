// Classes that plug-ins register, and their objects.
//
// A plug-in object is a framework object whose instance data lies inside it,
// right after the 24-byte object header for a root class; a subclass's data
// follows its base's. The host writes each class's offset into the record's
// `dataOffset` word, and plug-in functions find their data there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/declaration.h"
#include "runtime/class_info.h"
#include "runtime/object.h"

namespace qx::host {

// How a value of a declared type crosses the seam and sits in a field.
enum class ValueKind {
  Int32,    // "Integer" and the other 32-bit integer types; a 32-bit field
  Boolean,  // one byte 0/1 through functions; a 32-bit field when field-backed
  Color,    // 0xRRGGBB in 32 bits
  Single,
  Double,
  String,   // VELTstringStruct*; a field holds one reference of its own
  Object,   // VELTobjectStruct*; a field holds one reference of its own
};

// The kind for a type name as declarations write it (any case). Unknown names
// are class names, hence objects.
ValueKind valueKindOf(std::string_view typeName);

struct PluginProperty {
  std::string name;
  std::string type;
  ValueKind kind = ValueKind::Int32;
  std::uintptr_t getter = 0;  // 0, a function, or kVELTFieldBacked
  std::uintptr_t setter = 0;
  std::int32_t param = 0;

  bool fieldGetter() const noexcept { return getter == kVELTFieldBacked; }
  bool fieldSetter() const noexcept { return setter == kVELTFieldBacked; }
};

struct PluginMethod {
  std::string declarationText;  // exactly as registered
  Declaration declaration;
  std::uintptr_t function = 0;
  std::uintptr_t setter = 0;  // non-zero for an assignable method
};

// The members of one class record (or of the extensions of one framework
// class), in registration order.
struct PluginMembers {
  std::vector<PluginProperty> properties;
  std::vector<PluginMethod> methods;
  std::vector<PluginMethod> sharedMethods;

  const PluginProperty* findProperty(std::string_view name) const;   // any case
  const PluginMethod* findMethod(std::string_view declaration) const;  // exact
  const PluginMethod* findSharedMethod(std::string_view declaration) const;
};

// A class registered by a plug-in. Lives for the process (records and bound
// function addresses stay in use).
class PluginClass : public ClassInfo {
 public:
  using Lifecycle = void (*)(VELTobjectStruct*);

  PluginClass(std::string name, const ClassInfo* base, const PluginClass* pluginBase,
              std::int32_t dataOffset, std::int32_t dataSize, Lifecycle constructor,
              Lifecycle destructor, PluginMembers members, std::string pluginName);

  const PluginClass* pluginBase() const noexcept { return pluginBase_; }
  std::int32_t dataOffset() const noexcept { return dataOffset_; }
  std::int32_t dataSize() const noexcept { return dataSize_; }
  // Bytes from the object's start to the end of this class's data.
  std::size_t objectSize() const noexcept;
  Lifecycle constructor() const noexcept { return constructor_; }
  Lifecycle destructor() const noexcept { return destructor_; }
  const PluginMembers& pluginMembers() const noexcept { return members_; }
  const std::string& pluginName() const noexcept { return pluginName_; }

  // A new object: data zero-filled, record constructors run base first. The
  // object is returned even when a constructor left an exception pending.
  Ref<Object> newInstance() const;

 private:
  const PluginClass* pluginBase_;
  std::int32_t dataOffset_;
  std::int32_t dataSize_;
  Lifecycle constructor_;
  Lifecycle destructor_;
  PluginMembers members_;
  std::string pluginName_;
};

// The object of a plug-in class: the header, then the data of every class of
// its chain. Allocated with room for the data; destroyed when its last
// reference goes, after the record destructors have run derived first.
class PluginObject final : public Object {
 public:
  ~PluginObject() override;
  static void operator delete(void* memory) { ::operator delete(memory); }

  const PluginClass& pluginClass() const noexcept {
    return static_cast<const PluginClass&>(classInfo());
  }
  // The instance data of `cls`, a class of this object's chain.
  std::byte* dataOf(const PluginClass& cls) noexcept {
    return reinterpret_cast<std::byte*>(this) + cls.dataOffset();
  }

 private:
  friend class PluginClass;
  explicit PluginObject(const PluginClass& cls) noexcept : Object(cls) {}
};

static_assert(sizeof(PluginObject) == kObjectHeaderSize);

// The plug-in object behind a framework object, or null for any other object.
PluginObject* asPluginObject(Object* object) noexcept;

// Field-backed properties, read and written by the host at the object's
// address + the declaring class's dataOffset + param. Raise RuntimeException
// when the property is not a field of that direction.
PropertyValue readFieldValue(PluginObject& object, const PluginClass& declaringClass,
                             const PluginProperty& property);
void writeFieldValue(PluginObject& object, const PluginClass& declaringClass,
                     const PluginProperty& property, const PropertyValue& value);

}  // namespace qx::host
