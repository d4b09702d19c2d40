// The plug-in's view of its host: the resolver, the host's version, and one
// wrapper per host entry. Each wrapper keeps its entry in a static of its own:
// a found entry is kept for good, a missing one is asked for again at the next
// use, so an entry the host offers only later is still found. While an entry
// is missing its wrapper answers nil, 0 or false and calls nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "qx/host_entries.h"
#include "qx/plugin_abi.h"

namespace zqv {

extern VELTResolver gResolver;
extern double qxversion_qxversion;

// The lookup rule shared by every wrapper.
template <typename Entry>
Entry resolveEntry(Entry& cache, const char* entryName) {
  if (cache == nullptr && gResolver != nullptr) {
    cache = reinterpret_cast<Entry>(gResolver(entryName));
  }
  return cache;
}

// Registration.
void VELTRegisterClass(VELTclassDefinition* record);
void VELTRegisterClassExtension(VELTclassDefinition* record);
void VELTRegisterMethod(VELTmethodDefinition* record);

// Objects and exceptions.
VELTobjectStruct* VELTnewInstance(const char* className);
void VELTUnlockObject(VELTobjectStruct* object);
void VELTRaiseException(VELTobjectStruct* exception);
void VELTSetPropValueString(VELTobjectStruct* object, const char* property, VELTstringStruct* value);
void VELTSetPropValueInt32(VELTobjectStruct* object, const char* property, std::int32_t value);

// Strings.
VELTstringStruct* originalVELTBuildString(const char* bytes, std::int32_t length);
void VELTSetStringEncoding(VELTstringStruct* string, std::uint32_t encoding);
VELTstringStruct* VELTConvertString(VELTstringStruct* string, std::uint32_t encoding);
std::uint32_t VELTGetStringEncoding(VELTstringStruct* string);  // 0 while the entry is missing
const void* VELTGetStringCFString(VELTstringStruct* string);
// False when the host has no lock entry: then there is nothing to unlock.
bool VELTLockString(VELTstringStruct* string);
void VELTUnlockString(VELTstringStruct* string);
void* VELTLoadFrameworkMethod(const char* declaration);

// Folder items, memory blocks, arrays.
VELTobjectStruct* VELTFolderItemFromFSSpec(const FSSpec* spec);
VELTobjectStruct* VELTFolderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name);
VELTmemoryBlockStruct* VELTNewMemoryBlockOriginal(std::int32_t size);
void* VELTMemoryBlockGetPtr(VELTmemoryBlockStruct* block);
std::int32_t VELTMemoryBlockGetSize(VELTmemoryBlockStruct* block);  // -1 while the entry is missing
VELTobjectStruct* VELTCreateArray(VELTArrayType elementType, std::int32_t upperBound);

// Owned references to host strings and objects: released through the host
// when they go out of scope, handed over with release().
struct HostStringRelease {
  void operator()(VELTstringStruct* string) const { VELTUnlockString(string); }
};
struct HostObjectRelease {
  void operator()(VELTobjectStruct* object) const { VELTUnlockObject(object); }
};
using HostString = std::unique_ptr<VELTstringStruct, HostStringRelease>;
using HostObject = std::unique_ptr<VELTobjectStruct, HostObjectRelease>;

}  // namespace zqv
