// Class descriptions: the name, base, members (with their signature strings and
// attributes) and properties that the framework's introspection reads, and
// the register in which classes are found by name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/object.h"
#include "runtime/string.h"

namespace qx {

struct Attribute {
  std::string name;
  std::string value;  // empty for a flag attribute such as "Hidden"
};

struct MemberInfo {
  std::string name;
  std::string signature;  // the framework's notation, e.g. "%b%" or "( Canvas, Graphics )"
  std::vector<Attribute> attributes;
};

// A 24-bit RGB colour, 0xRRGGBB.
struct Color {
  std::uint32_t rgb = 0;
  bool operator==(const Color&) const = default;
};

enum class PropertyType { Int32, Boolean, Color, String, Single, Double, Object };

using PropertyValue = std::variant<std::int32_t, bool, Color, String, float, double, Ref<Object>>;

// A property that can be read and written by name (`_SetProperties`, the
// host's "VELTSetPropValue..." entries, field-backed plug-in properties).
struct PropertyInfo {
  std::string name;
  PropertyType type = PropertyType::Int32;
  std::function<PropertyValue(Object&)> get;           // empty: write-only
  std::function<void(Object&, const PropertyValue&)> set;  // empty: read-only
};

class ClassInfo {
 public:
  using Factory = std::function<Ref<Object>()>;

  explicit ClassInfo(std::string name, const ClassInfo* base = nullptr);

  const std::string& name() const noexcept { return name_; }
  const ClassInfo* base() const noexcept { return base_; }
  bool derivesFrom(const ClassInfo& other) const noexcept;

  // Introspection: members in declaration order, class attributes, events in
  // order (a control's events are numbered by position, inherited ones first).
  std::vector<MemberInfo> members;
  std::vector<Attribute> attributes;
  std::vector<std::string> events;

  // Properties declared by this class itself; lookup searches the bases too.
  void addProperty(PropertyInfo property);
  const PropertyInfo* findProperty(std::string_view name) const;  // case-insensitive
  const std::vector<PropertyInfo>& ownProperties() const noexcept { return properties_; }

  // Events of this class and its bases, inherited ones first.
  std::vector<std::string> allEvents() const;

  // Makes a new object of this class without running a constructor; empty for
  // classes that cannot be made by name.
  Factory factory;

 private:
  std::string name_;
  const ClassInfo* base_;
  std::vector<PropertyInfo> properties_;
};

// The classes the framework knows, in the order they became known.
class ClassRegistry {
 public:
  static ClassRegistry& instance();

  // Adds a class once; a second add of the same class is ignored.
  void add(const ClassInfo& cls);
  // Case-insensitive, as the framework's class names are.
  const ClassInfo* find(std::string_view name) const;
  const std::vector<const ClassInfo*>& inOrder() const noexcept { return order_; }
  // Forgets every class added after the first `count` (tests).
  void truncate(std::size_t count);

 private:
  std::vector<const ClassInfo*> order_;
};

// Sets or reads a property by name, through the object's class; raises
// RuntimeException when the class declares no property of that name.
void setProperty(Object& object, std::string_view name, const PropertyValue& value);
PropertyValue getProperty(Object& object, std::string_view name);

// ASCII case-insensitive equality, the framework's rule for names.
bool namesEqual(std::string_view a, std::string_view b) noexcept;

}  // namespace qx
