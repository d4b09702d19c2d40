// Declaring the properties of the GUI classes: typed accessors become a
// PropertyInfo with its declared type, so that property lists and the host can
// set them by name. Properties that mean nothing on this platform are kept in
// a small per-object store and read back as set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/class_info.h"
#include "runtime/exception.h"

namespace qx {

template <class V>
constexpr PropertyType declaredTypeOf() {
  if constexpr (std::is_same_v<V, std::int32_t>) return PropertyType::Int32;
  else if constexpr (std::is_same_v<V, bool>) return PropertyType::Boolean;
  else if constexpr (std::is_same_v<V, Color>) return PropertyType::Color;
  else if constexpr (std::is_same_v<V, String>) return PropertyType::String;
  else if constexpr (std::is_same_v<V, float>) return PropertyType::Single;
  else if constexpr (std::is_same_v<V, double>) return PropertyType::Double;
  else return PropertyType::Object;
}

// The value as a V. Numbers convert among themselves (the host sets Booleans
// and colours through its integer entry); anything else raises.
template <class V>
V propertyValueAs(const PropertyValue& value, std::string_view name) {
  if (const V* exact = std::get_if<V>(&value)) return *exact;
  if constexpr (std::is_same_v<V, bool>) {
    if (auto* i = std::get_if<std::int32_t>(&value)) return *i != 0;
  } else if constexpr (std::is_same_v<V, Color>) {
    if (auto* i = std::get_if<std::int32_t>(&value)) return Color{static_cast<std::uint32_t>(*i) & 0xFFFFFFu};
  } else if constexpr (std::is_same_v<V, std::int32_t>) {
    if (auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (auto* c = std::get_if<Color>(&value)) return static_cast<std::int32_t>(c->rgb);
  } else if constexpr (std::is_same_v<V, float> || std::is_same_v<V, double>) {
    if (auto* i = std::get_if<std::int32_t>(&value)) return static_cast<V>(*i);
    if (auto* f = std::get_if<float>(&value)) return static_cast<V>(*f);
    if (auto* d = std::get_if<double>(&value)) return static_cast<V>(*d);
  }
  raiseRuntime(String("Type mismatch for property " + std::string(name)));
}

template <class Owner>
Owner& propertyOwner(Object& object, std::string_view name) {
  auto* owner = dynamic_cast<Owner*>(&object);
  if (!owner) raiseRuntime(String("The object has no property " + std::string(name)));
  return *owner;
}

// A property backed by a getter and a setter member function.
template <class Owner, class V, class Setter>
PropertyInfo accessorProperty(std::string name, V (Owner::*get)() const, Setter set) {
  PropertyInfo info;
  info.type = declaredTypeOf<V>();
  info.get = [get, name](Object& o) -> PropertyValue { return (propertyOwner<Owner>(o, name).*get)(); };
  info.set = [set, name](Object& o, const PropertyValue& v) {
    (propertyOwner<Owner>(o, name).*set)(propertyValueAs<V>(v, name));
  };
  info.name = std::move(name);
  return info;
}

// Values of properties that are only stored, keyed by the declared name.
class StoredProperties {
 public:
  PropertyValue get(const std::string& name, PropertyType type) const {
    auto it = values_.find(name);
    if (it != values_.end()) return it->second;
    switch (type) {
      case PropertyType::Int32: return std::int32_t{0};
      case PropertyType::Boolean: return false;
      case PropertyType::Color: return Color{};
      case PropertyType::String: return String();
      case PropertyType::Single: return 0.0f;
      case PropertyType::Double: return 0.0;
      case PropertyType::Object: return Ref<Object>();
    }
    return std::int32_t{0};
  }
  void set(const std::string& name, PropertyValue value) { values_[name] = std::move(value); }
  void clear() { values_.clear(); }

 private:
  std::map<std::string, PropertyValue> values_;
};

// A property kept in the owner's `stored()` map, for settings that have no
// effect on this platform but must read back as they were set.
template <class Owner>
PropertyInfo storedProperty(std::string name, PropertyType type) {
  PropertyInfo info;
  info.type = type;
  info.get = [name, type](Object& o) { return propertyOwner<Owner>(o, name).stored().get(name, type); };
  info.set = [name, type](Object& o, const PropertyValue& v) {
    PropertyValue converted;
    switch (type) {
      case PropertyType::Int32: converted = propertyValueAs<std::int32_t>(v, name); break;
      case PropertyType::Boolean: converted = propertyValueAs<bool>(v, name); break;
      case PropertyType::Color: converted = propertyValueAs<Color>(v, name); break;
      case PropertyType::String: converted = propertyValueAs<String>(v, name); break;
      case PropertyType::Single: converted = propertyValueAs<float>(v, name); break;
      case PropertyType::Double: converted = propertyValueAs<double>(v, name); break;
      case PropertyType::Object: converted = propertyValueAs<Ref<Object>>(v, name); break;
    }
    propertyOwner<Owner>(o, name).stored().set(name, std::move(converted));
  };
  info.name = std::move(name);
  return info;
}

}  // namespace qx
