// The registration records that the entry point hands to the host, in the
// order it registers them. Each lives with the class it describes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/plugin_abi.h"

namespace zqv {

extern VELTclassDefinition EnvironmentClass;
extern VELTclassDefinition processClass;
extern VELTclassDefinition appClass;
extern VELTmethodDefinition globalMethods;

// The control version chosen from the host's version (9 to 12).
extern std::int32_t CurrentVELTControlVersion;

// Conversion of a record and its tables into the version-9 layout. The
// results are zero-filled heap copies; FixClass's copy is the caller's to free.
VELTclassDefinition9* FixClass(const VELTclassDefinition* record);
VELTproperty9* FixProperties(std::uintptr_t table, std::int32_t count);

// Where a plug-in class's instance data lies inside an object: the host
// writes the offset into the record at registration.
template <typename Data>
Data* instanceData(const VELTclassDefinition& record, VELTobjectStruct* object) {
  return reinterpret_cast<Data*>(reinterpret_cast<char*>(object) + record.dataOffset);
}

// Record words that hold functions or tables.
template <typename Function>
std::uintptr_t word(Function* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

// A class record of this plug-in: version 12, no superclass, class flags 4,
// and 0 in every word it does not name.
struct ClassRecordParts {
  const char* name;
  std::int32_t dataSize;
  std::uintptr_t constructor;
  std::uintptr_t destructor;
  std::uintptr_t properties;
  std::int32_t propertyCount;
  std::uintptr_t methods;
  std::int32_t methodCount;
  std::uintptr_t sharedMethods;
  std::int32_t sharedMethodCount;
};
inline VELTclassDefinition classRecord(const ClassRecordParts& parts) {
  VELTclassDefinition record{};
  record.version = 12;
  record.name = parts.name;
  record.dataSize = parts.dataSize;
  record.constructor = parts.constructor;
  record.destructor = parts.destructor;
  record.properties = parts.properties;
  record.propertyCount = parts.propertyCount;
  record.methods = parts.methods;
  record.methodCount = parts.methodCount;
  record.flags = kVELTClassFlags;
  record.sharedMethods = parts.sharedMethods;
  record.sharedMethodCount = parts.sharedMethodCount;
  return record;
}

template <typename Table>
std::uintptr_t tableWord(Table& table) {
  return reinterpret_cast<std::uintptr_t>(&table[0]);
}

template <typename T, std::size_t N>
constexpr std::int32_t countOf(T (&)[N]) {
  return static_cast<std::int32_t>(N);
}

}  // namespace zqv
