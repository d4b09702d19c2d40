/*
 * Each wrapper resolves its host entry by name through resolveEntry on first use and then forwards
 * its arguments. Until gResolver has a value every lookup finds nothing, so each wrapper gives its
 * neutral answer: nil, 0, -1 or false. The two unlock wrappers also ignore a nil argument before
 * any lookup.
 */
#include "host_entries.h"

namespace zqv {

// Null until given a value; while it is null resolveEntry asks nothing and every entry stays
// missing.
VELTResolver gResolver = nullptr;
// Starts at 0.0.
double qxversion_qxversion = 0.0;

namespace {
// Both class registrations go through the host's one class entry.
qx_entry::RegisterClass pRegisterClass = nullptr;
}  // namespace

void VELTRegisterClass(VELTclassDefinition* record) {
  // PluginRegisterClass is resolved through the file-level pointer, so every class registered here
  // shares one lookup.
  if (auto entry = resolveEntry(pRegisterClass, "PluginRegisterClass")) entry(record);
}

void VELTRegisterClassExtension(VELTclassDefinition* record) {
  static qx_entry::RegisterClassExtension pRegisterClassExtension = nullptr;
  // The extension entry is looked up by its own name, separately from PluginRegisterClass.
  if (auto entry = resolveEntry(pRegisterClassExtension, "PluginRegisterClassExtension")) entry(record);
}

void VELTRegisterMethod(VELTmethodDefinition* record) {
  static qx_entry::RegisterMethod pRegisterMethod = nullptr;
  if (auto entry = resolveEntry(pRegisterMethod, "PluginRegisterMethod")) entry(record);
}

// Nil both while the entry is missing and when the host cannot make the class; RaiseException uses
// that to fall back to RuntimeException.
VELTobjectStruct* VELTnewInstance(const char* className) {
  static qx_entry::NewInstance pNewInstance = nullptr;
  auto entry = resolveEntry(pNewInstance, "PluginNewInstance");
  return entry ? entry(className) : nullptr;
}

void VELTUnlockObject(VELTobjectStruct* object) {
  static qx_entry::UnlockObject pUnlockObject = nullptr;
  // A nil object is ignored before the entry is even resolved.
  if (object == nullptr) return;
  if (auto entry = resolveEntry(pUnlockObject, "VELTUnlockObject")) entry(object);
}

void VELTRaiseException(VELTobjectStruct* exception) {
  static qx_entry::RaiseException pRaiseException = nullptr;
  // RaiseException calls this last, after the exception's properties have been set.
  if (auto entry = resolveEntry(pRaiseException, "RuntimeRaiseException")) entry(exception);
}

void VELTSetPropValueString(VELTobjectStruct* object, const char* property, VELTstringStruct* value) {
  static qx_entry::SetPropValueString pSetPropValueString = nullptr;
  if (auto entry = resolveEntry(pSetPropValueString, "VELTSetPropValueString")) entry(object, property, value);
}

void VELTSetPropValueInt32(VELTobjectStruct* object, const char* property, std::int32_t value) {
  static qx_entry::SetPropValueInt pSetPropValueInt = nullptr;
  if (auto entry = resolveEntry(pSetPropValueInt, "VELTSetPropValueInt")) entry(object, property, value);
}

VELTstringStruct* originalVELTBuildString(const char* bytes, std::int32_t length) {
  static qx_entry::BuildString pBuildString = nullptr;
  // length is a signed 32-bit byte count; no encoding is given here, and VELTSetStringEncoding
  // sets it separately.
  auto entry = resolveEntry(pBuildString, "VELTBuildString");
  return entry ? entry(bytes, length) : nullptr;
}

void VELTSetStringEncoding(VELTstringStruct* string, std::uint32_t encoding) {
  static qx_entry::SetStringEncoding pSetStringEncoding = nullptr;
  if (auto entry = resolveEntry(pSetStringEncoding, "VELTSetStringEncoding")) entry(string, encoding);
}

VELTstringStruct* VELTConvertString(VELTstringStruct* string, std::uint32_t encoding) {
  static qx_entry::ConvertString pConvertString = nullptr;
  auto entry = resolveEntry(pConvertString, "VELTConvertString");
  return entry ? entry(string, encoding) : nullptr;
}

std::uint32_t VELTGetStringEncoding(VELTstringStruct* string) {
  static qx_entry::GetStringEncoding pGetStringEncoding = nullptr;
  auto entry = resolveEntry(pGetStringEncoding, "VELTGetStringEncoding");
  return entry ? entry(string) : 0;
}

const void* VELTGetStringCFString(VELTstringStruct* string) {
  static qx_entry::GetStringCFString pGetStringCFString = nullptr;
  auto entry = resolveEntry(pGetStringCFString, "VELTGetStringCFString");
  // The entry's second argument is always passed as 0.
  return entry ? entry(string, 0) : nullptr;
}

bool VELTLockString(VELTstringStruct* string) {
  static qx_entry::LockString pLockString = nullptr;
  auto entry = resolveEntry(pLockString, "VELTLockString");
  // The lock entry returns nothing, so true only means that the entry existed and was called.
  if (entry == nullptr) return false;
  entry(string);
  return true;
}

void VELTUnlockString(VELTstringStruct* string) {
  static qx_entry::UnlockString pUnlockString = nullptr;
  // A nil string is ignored before the entry is resolved, so an empty HostString costs no lookup.
  if (string == nullptr) return;
  if (auto entry = resolveEntry(pUnlockString, "VELTUnlockString")) entry(string);
}

void* VELTLoadFrameworkMethod(const char* declaration) {
  static qx_entry::LoadGlobalMethod pLoadGlobalMethod = nullptr;
  auto entry = resolveEntry(pLoadGlobalMethod, "VELTLoadGlobalMethod");
  // The first argument is always null, so the declaration text alone names the method to load.
  return entry ? entry(nullptr, declaration) : nullptr;
}

VELTobjectStruct* VELTFolderItemFromFSSpec(const FSSpec* spec) {
  static qx_entry::FolderItemFromFSSpec pFolderItemFromFSSpec = nullptr;
  auto entry = resolveEntry(pFolderItemFromFSSpec, "FolderItemFromFSSpec");
  return entry ? entry(spec) : nullptr;
}

VELTobjectStruct* VELTFolderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name) {
  static qx_entry::FolderItemFromParentFSRef pFolderItemFromParentFSRef = nullptr;
  auto entry = resolveEntry(pFolderItemFromParentFSRef, "VELTFolderItemFromParentFSRef");
  return entry ? entry(parent, name) : nullptr;
}

VELTmemoryBlockStruct* VELTNewMemoryBlockOriginal(std::int32_t size) {
  static qx_entry::NewMemoryBlock pNewMemoryBlock = nullptr;
  auto entry = resolveEntry(pNewMemoryBlock, "newMemoryBlock");
  // size is a signed 32-bit byte count; MacProcessSerial treats a nil answer as out of memory.
  return entry ? entry(size) : nullptr;
}

void* VELTMemoryBlockGetPtr(VELTmemoryBlockStruct* block) {
  static qx_entry::MemoryBlockGetPtr pMemoryBlockGetPtr = nullptr;
  auto entry = resolveEntry(pMemoryBlockGetPtr, "memoryBlockGetPtr");
  return entry ? entry(block) : nullptr;
}

std::int32_t VELTMemoryBlockGetSize(VELTmemoryBlockStruct* block) {
  static qx_entry::MemoryBlockGetSize pMemoryBlockGetSize = nullptr;
  auto entry = resolveEntry(pMemoryBlockGetSize, "memoryBlockGetSize");
  return entry ? entry(block) : -1;
}

VELTobjectStruct* VELTCreateArray(VELTArrayType elementType, std::int32_t upperBound) {
  static qx_entry::CreateArray pCreateArray = nullptr;
  // upperBound is the array's upper bound, not its length; the environment members pass -1.
  auto entry = resolveEntry(pCreateArray, "RuntimeArrayCreateSingleDimBoundedArray");
  return entry ? entry(elementType, upperBound) : nullptr;
}

}  // namespace zqv
