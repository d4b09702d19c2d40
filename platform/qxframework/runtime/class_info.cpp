/*
 * Describes framework classes as a chain of ClassInfo records linked to their bases, and keeps a
 * process-wide register of them in the order they were added. Derivation checks, property lookup
 * and event lists all walk that base chain from the class itself upward. Names compare ASCII
 * case-insensitively everywhere. setProperty and getProperty find a property through the object's
 * class and call its accessor, raising RuntimeException when none fits.
 */
#include "runtime/class_info.h"

#include <algorithm>

#include "runtime/exception.h"

namespace qx {

bool namesEqual(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A–Z are folded, so bytes at or above 0x80 must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

ClassInfo::ClassInfo(std::string name, const ClassInfo* base) : name_(std::move(name)), base_(base) {}

bool ClassInfo::derivesFrom(const ClassInfo& other) const noexcept {
  // The walk starts at the class itself, so every class derives from itself.
  for (const ClassInfo* c = this; c; c = c->base_) {
    if (c == &other) return true;
  }
  return false;
}

void ClassInfo::addProperty(PropertyInfo property) { properties_.push_back(std::move(property)); }

const PropertyInfo* ClassInfo::findProperty(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->base_) {
    for (const PropertyInfo& p : c->properties_) {
      // The most derived class is searched first, so a property redeclared in a subclass hides the
      // base's one of the same name.
      if (namesEqual(p.name, name)) return &p;
    }
  }
  return nullptr;
}

std::vector<std::string> ClassInfo::allEvents() const {
  // Recursion puts the base's events first: a base with {Open} and a class with {Click} gives
  // {Open, Click}, which keeps inherited event positions fixed.
  std::vector<std::string> result = base_ ? base_->allEvents() : std::vector<std::string>{};
  result.insert(result.end(), events.begin(), events.end());
  return result;
}

ClassRegistry& ClassRegistry::instance() {
  static ClassRegistry* registry = new ClassRegistry;  // classes live for the process
  return *registry;
}

void ClassRegistry::add(const ClassInfo& cls) {
  // Classes are told apart by address, not by name, so two records named alike are both kept and
  // find returns the earlier one.
  if (std::find(order_.begin(), order_.end(), &cls) == order_.end()) order_.push_back(&cls);
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
  for (const ClassInfo* c : order_) {
    // The first class added under a name wins.
    if (namesEqual(c->name(), name)) return c;
  }
  return nullptr;
}

void ClassRegistry::truncate(std::size_t count) {
  // A count at or above the current size leaves the register unchanged.
  if (count < order_.size()) order_.resize(count);
}

void setProperty(Object& object, std::string_view name, const PropertyValue& value) {
  const PropertyInfo* property = object.classInfo().findProperty(name);
  // A property without a setter raises the same error as a missing property.
  if (!property || !property->set) {
    raiseRuntime(String("The class " + object.classInfo().name() + " has no settable property " +
                        std::string(name)));
  }
  property->set(object, value);
}

PropertyValue getProperty(Object& object, std::string_view name) {
  const PropertyInfo* property = object.classInfo().findProperty(name);
  if (!property || !property->get) {
    raiseRuntime(String("The class " + object.classInfo().name() + " has no readable property " +
                        std::string(name)));
  }
  return property->get(object);
}

}  // namespace qx
