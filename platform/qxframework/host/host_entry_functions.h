// The functions behind the host entries, one per entry name, with the
// signatures of qx/host_entries.h. The resolver hands out their addresses.
// None of them lets a C++ exception reach the plug-in that calls it: a
// failure becomes the pending exception and the entry answers nil, 0 or false.
#pragma once

#include <cstdint>

#include "qx/host_entries.h"

namespace qx::host::entries {

// Registration and version.
void RegisterPluginVersion(std::int32_t controlVersion);
double GetQXVersion();
void RegisterClass(VELTclassDefinition* record);
void RegisterClassExtension(VELTclassDefinition* record);
void RegisterMethod(VELTmethodDefinition* record);

// Objects and exceptions.
VELTobjectStruct* NewInstance(const char* className);
void LockObject(VELTobjectStruct* object);
void UnlockObject(VELTobjectStruct* object);
void RaiseException(VELTobjectStruct* exception);
void SetPropValueString(VELTobjectStruct* object, const char* property, VELTstringStruct* value);
void SetPropValueInt(VELTobjectStruct* object, const char* property, std::int32_t value);

// Strings.
VELTstringStruct* BuildString(const char* bytes, std::int32_t length);
void SetStringEncoding(VELTstringStruct* string, std::uint32_t encoding);
VELTstringStruct* ConvertString(VELTstringStruct* string, std::uint32_t encoding);
std::uint32_t GetStringEncoding(VELTstringStruct* string);
const void* GetStringCFString(VELTstringStruct* string, std::uint8_t options);
void LockString(VELTstringStruct* string);
void UnlockString(VELTstringStruct* string);
bool GetStringData(VELTstringStruct* string, std::uint32_t encoding, VELTstringData* out);
void DisposeStringData(VELTstringData* data);
const char* StringGetCString(VELTstringStruct* string);
void* LoadGlobalMethod(const char* module, const char* declaration);
std::int32_t LenB(VELTstringStruct* string);

// Folder items, memory blocks, arrays.
VELTobjectStruct* FolderItemFromFSSpec(const FSSpec* spec);
VELTobjectStruct* FolderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name);
VELTstringStruct* FolderItemGetNativePath(VELTobjectStruct* folderItem);
VELTmemoryBlockStruct* NewMemoryBlock(std::int32_t size);
void* MemoryBlockGetPtr(VELTmemoryBlockStruct* block);
std::int32_t MemoryBlockGetSize(VELTmemoryBlockStruct* block);
VELTobjectStruct* CreateArray(std::int32_t elementType, std::int32_t upperBound);

}  // namespace qx::host::entries
