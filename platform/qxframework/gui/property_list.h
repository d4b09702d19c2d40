// The serialized property list: entries back to back, each the property's
// ASCII name, one space, and the value in the form its declared type gives
// (Int32 4 bytes big-endian, Boolean 1 byte, Color 3 bytes RGB, String a 4-byte
// big-endian byte count and that many UTF-8 bytes). No header, no terminator.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "runtime/class_info.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace qx {

struct PropertyListEntry {
  const PropertyInfo* property;
  PropertyValue value;
};

// Reads the whole list against `cls` without applying anything. Raises
// RuntimeException for a name the class does not declare, a type a list
// cannot carry, or a value cut short by the end; never reads past the end.
std::vector<PropertyListEntry> readPropertyList(const ClassInfo& cls, std::string_view bytes);

// Sets every property of the list on the object, in list order. The list is
// read completely first, so a malformed list changes nothing.
void _SetProperties(Object& object, const String& list);
void _SetProperties(const Ref<Object>& object, const String& list);

}  // namespace qx
