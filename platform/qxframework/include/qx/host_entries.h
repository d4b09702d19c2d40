// The host entries: the functions a plug-in finds by name through the resolver,
// with the argument and result types both sides agree on. The host answers at
// least every name listed here.
#pragma once

#include <cstdint>

#include "qx/plugin_abi.h"

extern "C" {

// File Manager types; defined by the platform layer (platform/macos).
struct FSRef;
struct FSSpec;
struct HFSUniStr255;

namespace qx_entry {

// Registration and version.
using RegisterPluginVersion = void (*)(std::int32_t controlVersion);          // "RegisterPluginVersion"
using GetQXVersion = double (*)();                                            // "VELTGetQXVersion"
using RegisterClass = void (*)(VELTclassDefinition*);                         // "PluginRegisterClass"
using RegisterClassExtension = void (*)(VELTclassDefinition*);                // "PluginRegisterClassExtension"
using RegisterMethod = void (*)(VELTmethodDefinition*);                       // "PluginRegisterMethod"

// Objects and exceptions.
using NewInstance = VELTobjectStruct* (*)(const char* className);             // "PluginNewInstance"
using LockObject = void (*)(VELTobjectStruct*);                               // "VELTLockObject"
using UnlockObject = void (*)(VELTobjectStruct*);                             // "VELTUnlockObject"
using RaiseException = void (*)(VELTobjectStruct* exception);                 // "RuntimeRaiseException"
using SetPropValueString = void (*)(VELTobjectStruct*, const char* property,
                                    VELTstringStruct* value);                 // "VELTSetPropValueString"
using SetPropValueInt = void (*)(VELTobjectStruct*, const char* property,
                                 std::int32_t value);                         // "VELTSetPropValueInt"

// Strings.
using BuildString = VELTstringStruct* (*)(const char* bytes, std::int32_t length);  // "VELTBuildString"
using SetStringEncoding = void (*)(VELTstringStruct*, std::uint32_t encoding);      // "VELTSetStringEncoding"
using ConvertString = VELTstringStruct* (*)(VELTstringStruct*, std::uint32_t);      // "VELTConvertString"
using GetStringEncoding = std::uint32_t (*)(VELTstringStruct*);                     // "VELTGetStringEncoding"
using GetStringCFString = const void* (*)(VELTstringStruct*, std::uint8_t);         // "VELTGetStringCFString"
using LockString = void (*)(VELTstringStruct*);                                     // "VELTLockString"
using UnlockString = void (*)(VELTstringStruct*);                                   // "VELTUnlockString"
using GetStringData = bool (*)(VELTstringStruct*, std::uint32_t encoding,
                               VELTstringData* out);                                // "PluginGetStringData"
using DisposeStringData = void (*)(VELTstringData*);                                // "PluginDisposeStringData"
using StringGetCString = const char* (*)(VELTstringStruct*);                        // "StringGetCString"
using LoadGlobalMethod = void* (*)(const char* module, const char* declaration);    // "VELTLoadGlobalMethod"
using LenB = std::int32_t (*)(VELTstringStruct*);  // what "VELTLoadGlobalMethod" answers for
                                                   // "LenB( s as string ) as integer"

// Folder items, memory blocks, arrays.
using FolderItemFromFSSpec = VELTobjectStruct* (*)(const FSSpec*);                  // "FolderItemFromFSSpec"
using FolderItemFromParentFSRef = VELTobjectStruct* (*)(const FSRef* parent,
                                                        const HFSUniStr255* name);  // "VELTFolderItemFromParentFSRef"
using NewMemoryBlock = VELTmemoryBlockStruct* (*)(std::int32_t size);               // "newMemoryBlock"
using MemoryBlockGetPtr = void* (*)(VELTmemoryBlockStruct*);                        // "memoryBlockGetPtr"
using MemoryBlockGetSize = std::int32_t (*)(VELTmemoryBlockStruct*);                // "memoryBlockGetSize":
                                                   // the block's size in bytes, so a block is never read past its end
using CreateArray = VELTobjectStruct* (*)(std::int32_t elementType,
                                          std::int32_t upperBound);                 // "RuntimeArrayCreateSingleDimBoundedArray"

// Entries that the outside plug-ins use besides the ones above.
// The item's path as the file system spells it: raw bytes, tagged 0xFFFF
// (file names on Linux need not be valid UTF-8). A new reference, or nil.
using FolderItemGetNativePath = VELTstringStruct* (*)(VELTobjectStruct* folderItem);  // "VELTFolderItemGetNativePath"

}  // namespace qx_entry
}  // extern "C"
