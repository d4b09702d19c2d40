// Registration records built field by field, every word not named left 0.
#pragma once

#include <cstdint>
#include <span>

#include "plugin_glue/host_connection.h"
#include "qx/plugin_abi.h"

namespace plugin_glue {

// A function as a record word.
template <typename Function>
std::uintptr_t FunctionWord(Function function) {
  // The address is stored as a plain integer, so every function field of a record shares this one
  // type.
  return reinterpret_cast<std::uintptr_t>(function);
}

inline VELTproperty PropertyRecord(const char* name, const char* type, std::uintptr_t getter,
                                   std::uintptr_t setter, std::int32_t param) {
  // Value-initialised, so every field not assigned below stays zero.
  VELTproperty record{};
  record.name = name;
  record.type = type;
  record.flags = kVELTPropertyFlags;
  record.getter = getter;
  record.setter = setter;
  record.param = param;
  return record;
}

inline VELTmethodDefinition MethodRecord(std::uintptr_t function, const char* declaration) {
  VELTmethodDefinition record{};
  record.function = function;
  record.declaration = declaration;
  record.flags = kVELTMethodFlags;
  return record;
}

// Fields left at their defaults give null names, zero words and empty spans. An extension of an
// existing class can set only the name and its methods.
struct ClassRecordFields {
  const char* name = nullptr;
  const char* superName = nullptr;
  std::int32_t dataSize = 0;
  std::uintptr_t constructor = 0;
  std::uintptr_t destructor = 0;
  std::span<VELTproperty> properties{};
  std::span<VELTmethodDefinition> methods{};
};

inline VELTclassDefinition ClassRecord(const ClassRecordFields& fields) {
  VELTclassDefinition record{};
  // Every class record carries the same version and flags.
  record.version = kControlVersion;
  record.name = fields.name;
  record.superName = fields.superName;
  record.dataSize = fields.dataSize;
  record.constructor = fields.constructor;
  record.destructor = fields.destructor;
  // Only the arrays' addresses and counts are copied, so the arrays must outlive the record. An
  // empty span gives a count of 0.
  record.properties = reinterpret_cast<std::uintptr_t>(fields.properties.data());
  record.propertyCount = static_cast<std::int32_t>(fields.properties.size());
  record.methods = reinterpret_cast<std::uintptr_t>(fields.methods.data());
  record.methodCount = static_cast<std::int32_t>(fields.methods.size());
  record.flags = kVELTClassFlags;
  return record;
}

}  // namespace plugin_glue
