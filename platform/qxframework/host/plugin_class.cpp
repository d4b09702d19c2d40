/*
 * Turns a plug-in's registered class into framework class information and manages its objects.
 * Each PluginClass publishes its methods and properties to introspection. A property either reads
 * and writes raw bytes at the declaring class's data plus the property's param, or calls the
 * plug-in's getter and setter with the object and param. Objects are allocated zeroed at
 * objectSize bytes, constructed base class first and destroyed most-derived first, with reference
 * fields released after each class's destructor. Values arrive as PropertyValue alternatives and
 * are converted to the property's kind, and an exception a plug-in function leaves pending is
 * thrown once it returns.
 */
#include "host/plugin_class.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/pending_exception.h"
#include "runtime/exception.h"

namespace qx::host {

ValueKind valueKindOf(std::string_view typeName) {
  struct Named {
    std::string_view name;
    ValueKind kind;
  };
  // Every integer width, signed or not, travels as Int32, so such a property's getter is called as
  // returning an int32.
  static constexpr Named kScalars[] = {
      {"integer", ValueKind::Int32}, {"int32", ValueKind::Int32},   {"int16", ValueKind::Int32},
      {"int8", ValueKind::Int32},    {"uint32", ValueKind::Int32},  {"uint16", ValueKind::Int32},
      {"uint8", ValueKind::Int32},   {"boolean", ValueKind::Boolean}, {"color", ValueKind::Color},
      {"single", ValueKind::Single}, {"double", ValueKind::Double}, {"string", ValueKind::String},
  };
  for (const Named& scalar : kScalars) {
    if (namesEqual(scalar.name, typeName)) return scalar.kind;
  }
  // Any other type name is treated as an object reference.
  return ValueKind::Object;
}

// When names repeat, the first property with a matching name wins.
const PluginProperty* PluginMembers::findProperty(std::string_view name) const {
  for (const PluginProperty& p : properties) {
    if (namesEqual(p.name, name)) return &p;
  }
  return nullptr;
}

namespace {

const PluginMethod* findExact(const std::vector<PluginMethod>& methods, std::string_view declaration) {
  for (const PluginMethod& m : methods) {
    // Methods match on the full declaration text, character for character, so "F(a as T)" and "F(a
    // As T)" are different methods.
    if (m.declarationText == declaration) return &m;
  }
  return nullptr;
}

PropertyType propertyTypeOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::Int32: return PropertyType::Int32;
    case ValueKind::Boolean: return PropertyType::Boolean;
    case ValueKind::Color: return PropertyType::Color;
    case ValueKind::Single: return PropertyType::Single;
    case ValueKind::Double: return PropertyType::Double;
    case ValueKind::String: return PropertyType::String;
    case ValueKind::Object: return PropertyType::Object;
  }
  // Reached only for a value outside the enum.
  return PropertyType::Int32;
}

// Values handed in by name arrive in whatever alternative the caller had; the
// numeric ones convert among themselves, as assignments in the framework do.
std::int32_t asInt32(const PropertyValue& v) {
  if (auto* i = std::get_if<std::int32_t>(&v)) return *i;
  if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (auto* c = std::get_if<Color>(&v)) return static_cast<std::int32_t>(c->rgb);
  // Single and Double convert by truncation toward zero: 2.9 becomes 2 and -2.9 becomes -2.
  if (auto* f = std::get_if<float>(&v)) return static_cast<std::int32_t>(*f);
  if (auto* d = std::get_if<double>(&v)) return static_cast<std::int32_t>(*d);
  raiseRuntime("Type mismatch: a number was expected");
}
// Single and Double keep their value; every other numeric kind goes through asInt32, so true
// becomes 1.0.
double asDouble(const PropertyValue& v) {
  if (auto* f = std::get_if<float>(&v)) return *f;
  if (auto* d = std::get_if<double>(&v)) return *d;
  return asInt32(v);
}
const String& asString(const PropertyValue& v) {
  if (auto* s = std::get_if<String>(&v)) return *s;
  raiseRuntime("Type mismatch: a string was expected");
}
// A nil object reference is accepted and gives null; only a non-object alternative raises.
Object* asObject(const PropertyValue& v) {
  if (auto* o = std::get_if<Ref<Object>>(&v)) return o->get();
  raiseRuntime("Type mismatch: an object was expected");
}

// The address is called with exactly the argument types given, so each call site below fixes the
// plug-in function's signature through its template arguments.
template <class R, class... A>
R callFunction(std::uintptr_t address, A... args) {
  return reinterpret_cast<R (*)(A...)>(address)(args...);
}

// Each kind calls the getter with (object, param) and its own return type. A String or object
// result is adopted, because the getter hands over a new reference.
PropertyValue callGetter(Object& object, const PluginProperty& p) {
  VELTobjectStruct* self = object.abi();
  PropertyValue result;
  switch (p.kind) {
    case ValueKind::Int32:
      result = callFunction<std::int32_t>(p.getter, self, p.param);
      break;
    case ValueKind::Boolean:
      // A Boolean getter returns one byte, and any non-zero value reads as true.
      result = callFunction<std::uint8_t>(p.getter, self, p.param) != 0;
      break;
    case ValueKind::Color:
      result = Color{callFunction<std::uint32_t>(p.getter, self, p.param)};
      break;
    case ValueKind::Single:
      result = callFunction<float>(p.getter, self, p.param);
      break;
    case ValueKind::Double:
      result = callFunction<double>(p.getter, self, p.param);
      break;
    case ValueKind::String:
      result = String::adopt(callFunction<VELTstringStruct*>(p.getter, self, p.param));
      break;
    case ValueKind::Object:
      result = Ref<Object>::adopt(
          Object::fromABI(callFunction<VELTobjectStruct*>(p.getter, self, p.param)));
      break;
  }
  // Thrown only once result holds the value, so an adopted reference is still released if the
  // getter also raised.
  throwPendingException();
  return result;
}

void callSetter(Object& object, const PluginProperty& p, const PropertyValue& value) {
  VELTobjectStruct* self = object.abi();
  switch (p.kind) {
    case ValueKind::Int32:
      callFunction<void>(p.setter, self, p.param, asInt32(value));
      break;
    case ValueKind::Boolean:
      // A Boolean reaches the setter as one byte, 1 or 0, and a Color as the int32's bits in a
      // uint32.
      callFunction<void>(p.setter, self, p.param, static_cast<std::uint8_t>(asInt32(value) != 0));
      break;
    case ValueKind::Color:
      callFunction<void>(p.setter, self, p.param, static_cast<std::uint32_t>(asInt32(value)));
      break;
    case ValueKind::Single:
      callFunction<void>(p.setter, self, p.param, static_cast<float>(asDouble(value)));
      break;
    case ValueKind::Double:
      callFunction<void>(p.setter, self, p.param, asDouble(value));
      break;
    case ValueKind::String:
      callFunction<void>(p.setter, self, p.param, asString(value).abi());
      break;
    case ValueKind::Object: {
      Object* o = asObject(value);
      // A nil object is passed as a null pointer.
      callFunction<void>(p.setter, self, p.param, o ? o->abi() : nullptr);
      break;
    }
  }
  throwPendingException();
}

// Fields are copied with memcpy because param offsets come from the plug-in and need not be
// aligned for T.
template <class T>
T loadField(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
template <class T>
void storeField(std::byte* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

PluginObject& requirePluginObject(Object& object) {
  PluginObject* p = asPluginObject(&object);
  if (!p) raiseRuntime(String("The object of class " + object.classInfo().name() + " holds no plug-in data"));
  return *p;
}

// For field-backed properties, param is the byte offset within cls's own block of instance data,
// not within the whole object.
std::byte* fieldAddress(PluginObject& object, const PluginClass& cls, const PluginProperty& p) {
  return object.dataOf(cls) + p.param;
}

// Releases what the object's reference-holding fields hold.
void releaseFieldReferences(PluginObject& object, const PluginClass& cls) {
  // Only field-backed properties own storage; function-backed ones are skipped.
  for (const PluginProperty& p : cls.pluginMembers().properties) {
    if (!p.fieldGetter() && !p.fieldSetter()) continue;
    std::byte* at = fieldAddress(object, cls, p);
    if (p.kind == ValueKind::String) {
      // Adopting and then dropping releases the field's reference. Null is stored so that a later
      // pass over the same field releases nothing.
      String::adopt(loadField<VELTstringStruct*>(at));
      storeField<VELTstringStruct*>(at, nullptr);
    } else if (p.kind == ValueKind::Object) {
      if (Object* held = Object::fromABI(loadField<VELTobjectStruct*>(at))) held->release();
      storeField<VELTobjectStruct*>(at, nullptr);
    }
  }
}

}  // namespace

const PluginMethod* PluginMembers::findMethod(std::string_view declaration) const {
  return findExact(methods, declaration);
}

const PluginMethod* PluginMembers::findSharedMethod(std::string_view declaration) const {
  return findExact(sharedMethods, declaration);
}

PluginClass::PluginClass(std::string name, const ClassInfo* base, const PluginClass* pluginBase,
                         std::int32_t dataOffset, std::int32_t dataSize, Lifecycle constructor,
                         Lifecycle destructor, PluginMembers members, std::string pluginName)
    : ClassInfo(std::move(name), base),
      pluginBase_(pluginBase),
      dataOffset_(dataOffset),
      dataSize_(dataSize),
      constructor_(constructor),
      destructor_(destructor),
      members_(std::move(members)),
      pluginName_(std::move(pluginName)) {
  // Introspection sees each member by name with its declaration.
  for (const auto* table : {&members_.methods, &members_.sharedMethods}) {
    for (const PluginMethod& m : *table) ClassInfo::members.push_back({m.declaration.name, m.declarationText, {}});
  }
  for (const PluginProperty& property : members_.properties) {
    const PluginProperty* p = &property;  // members_ no longer changes
    PropertyInfo info{p->name, propertyTypeOf(p->kind), {}, {}};
    // A field accessor takes precedence over a getter or setter function when a property has both.
    // The lambdas capture this and pointers into members_.properties, so they stay valid only
    // while this PluginClass stays where it was built.
    if (p->fieldGetter()) {
      info.get = [this, p](Object& o) { return readFieldValue(requirePluginObject(o), *this, *p); };
    } else if (p->getter) {
      info.get = [p](Object& o) { return callGetter(o, *p); };
    }
    if (p->fieldSetter()) {
      info.set = [this, p](Object& o, const PropertyValue& v) { writeFieldValue(requirePluginObject(o), *this, *p, v); };
    } else if (p->setter) {
      info.set = [p](Object& o, const PropertyValue& v) { callSetter(o, *p, v); };
    }
    addProperty(std::move(info));
  }
  // Lets code that creates objects through ClassRegistry, such as NewInstance by class name, build
  // plug-in objects through newInstance.
  factory = [this] { return newInstance(); };
}

// Example: dataOffset 48 and dataSize 16 give 64 bytes, unless kObjectHeaderSize is larger, so a
// class without data still gets a whole header.
std::size_t PluginClass::objectSize() const noexcept {
  return std::max<std::size_t>(kObjectHeaderSize,
                               static_cast<std::size_t>(dataOffset_) + static_cast<std::size_t>(dataSize_));
}

Ref<Object> PluginClass::newInstance() const {
  const std::size_t size = objectSize();
  void* memory = ::operator new(size);
  // Zeroing first makes every field 0 or null, so releaseFieldReferences finds nothing to release
  // in fields that were never written.
  std::memset(memory, 0, size);
  // Adopted before any constructor runs, so an object left behind by a raising constructor is
  // still released by its owner.
  Ref<Object> object = Ref<Object>::adopt(new (memory) PluginObject(*this));

  std::vector<const PluginClass*> chain;
  // Example: for C deriving from B deriving from A, chain is C, B, A and the constructors run A,
  // B, C. A constructor that raises only leaves its exception pending; the loop goes on, and the
  // caller throws it.
  for (const PluginClass* c = this; c; c = c->pluginBase_) chain.push_back(c);
  for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
    if ((*c)->constructor_) (*c)->constructor_(object->abi());
  }
  return object;
}

PluginObject::~PluginObject() {
  // A destructor that locks and unlocks its object must not bring the count
  // back to zero a second time.
  retain();
  // An exception the running member left pending is set aside while destructors run and restored
  // at the end, so destroying an object neither loses it nor replaces it.
  Ref<RuntimeException> pendingBefore = takePendingException();
  // Destructors run most-derived class first, each followed by the release of that class's
  // reference fields. Each destructor therefore still sees its own class's and its bases' fields
  // set.
  for (const PluginClass* c = &pluginClass(); c; c = c->pluginBase()) {
    if (c->destructor()) {
      try {
        c->destructor()(abi());
      } catch (...) {
        // Destruction cannot fail; nothing to hand the failure to.
      }
    }
    releaseFieldReferences(*this, *c);
  }
  // Likewise an exception raised while destroying is dropped: it belongs to no
  // running member.
  takePendingException();
  if (pendingBefore) setPendingException(std::move(pendingBefore));
}

// Null for an object that is not a plug-in object, and for null.
PluginObject* asPluginObject(Object* object) noexcept {
  return dynamic_cast<PluginObject*>(object);
}

// Reads at the declaring class's data plus param. A String or object value gets a reference of its
// own, and the field keeps its own.
PropertyValue readFieldValue(PluginObject& object, const PluginClass& cls, const PluginProperty& p) {
  if (!p.fieldGetter()) raiseRuntime(String("The property " + p.name + " is not a readable field"));
  const std::byte* at = fieldAddress(object, cls, p);
  switch (p.kind) {
    case ValueKind::Int32: return loadField<std::int32_t>(at);
    // Booleans are stored as a four-byte word, and any non-zero value reads as true.
    case ValueKind::Boolean: return loadField<std::int32_t>(at) != 0;
    case ValueKind::Color: return Color{loadField<std::uint32_t>(at)};
    case ValueKind::Single: return loadField<float>(at);
    case ValueKind::Double: return loadField<double>(at);
    case ValueKind::String: return String::retain(loadField<VELTstringStruct*>(at));
    case ValueKind::Object:
      return Ref<Object>::retain(Object::fromABI(loadField<VELTobjectStruct*>(at)));
  }
  return {};
}

void writeFieldValue(PluginObject& object, const PluginClass& cls, const PluginProperty& p,
                     const PropertyValue& value) {
  if (!p.fieldSetter()) raiseRuntime(String("The property " + p.name + " is not a writable field"));
  std::byte* at = fieldAddress(object, cls, p);
  switch (p.kind) {
    case ValueKind::Int32: storeField(at, asInt32(value)); break;
    // Stored as 1 or 0 in four bytes, so writing 5 into a Boolean field stores 1.
    case ValueKind::Boolean: storeField<std::int32_t>(at, asInt32(value) != 0 ? 1 : 0); break;
    case ValueKind::Color: storeField(at, static_cast<std::uint32_t>(asInt32(value))); break;
    case ValueKind::Single: storeField(at, static_cast<float>(asDouble(value))); break;
    case ValueKind::Double: storeField(at, asDouble(value)); break;
    case ValueKind::String: {
      // The field owns one reference; the old one goes after the new is in.
      String old = String::adopt(loadField<VELTstringStruct*>(at));
      storeField(at, asString(value).leakABI());
      break;
    }
    case ValueKind::Object: {
      Ref<Object> old = Ref<Object>::adopt(Object::fromABI(loadField<VELTobjectStruct*>(at)));
      Object* fresh = asObject(value);
      // The fresh object gets the field's own reference before the old one is dropped, so
      // assigning a field the object it already holds keeps that object alive.
      if (fresh) fresh->retain();
      storeField(at, fresh ? fresh->abi() : nullptr);
      break;
    }
  }
}

}  // namespace qx::host
