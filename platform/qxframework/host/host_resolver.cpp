/*
 * Maps host entry names to the addresses of the functions in qx::host::entries. entryTable builds
 * a static table on first use, pairing each exported name with its function cast to void*, and
 * resolveHostEntry searches it by exact name. Several exported names differ from the C++ function
 * names, for example "VELTGetQXVersion" for GetQXVersion. The table is where each name is tied to
 * its function.
 */
#include "host/host_resolver.h"

#include <cstring>
#include <string_view>

#include "host/host_entry_functions.h"

namespace qx::host {
namespace {

struct Entry {
  std::string_view name;
  void* function;
};

// Turns a function pointer into the untyped address the resolver hands out; whoever calls it must
// cast it back to the matching entry type first.
template <class F>
void* fn(F* function) {
  return reinterpret_cast<void*>(function);
}

// Every name of qx/host_entries.h, checked against the entry types there.
const Entry* entryTable(std::size_t& count) {
  using namespace entries;
  // Each static_cast to the qx_entry type fails to compile if the host function's signature
  // differs from that entry type, so a mismatched function cannot enter the table. As a
  // function-local static, the table is built once, on the first call.
  static const Entry table[] = {
      {"RegisterPluginVersion", fn(static_cast<qx_entry::RegisterPluginVersion>(RegisterPluginVersion))},
      {"VELTGetQXVersion", fn(static_cast<qx_entry::GetQXVersion>(GetQXVersion))},
      {"PluginRegisterClass", fn(static_cast<qx_entry::RegisterClass>(RegisterClass))},
      {"PluginRegisterClassExtension", fn(static_cast<qx_entry::RegisterClassExtension>(RegisterClassExtension))},
      {"PluginRegisterMethod", fn(static_cast<qx_entry::RegisterMethod>(RegisterMethod))},
      {"PluginNewInstance", fn(static_cast<qx_entry::NewInstance>(NewInstance))},
      {"VELTLockObject", fn(static_cast<qx_entry::LockObject>(LockObject))},
      {"VELTUnlockObject", fn(static_cast<qx_entry::UnlockObject>(UnlockObject))},
      {"RuntimeRaiseException", fn(static_cast<qx_entry::RaiseException>(RaiseException))},
      {"VELTSetPropValueString", fn(static_cast<qx_entry::SetPropValueString>(SetPropValueString))},
      {"VELTSetPropValueInt", fn(static_cast<qx_entry::SetPropValueInt>(SetPropValueInt))},
      {"VELTBuildString", fn(static_cast<qx_entry::BuildString>(BuildString))},
      {"VELTSetStringEncoding", fn(static_cast<qx_entry::SetStringEncoding>(SetStringEncoding))},
      {"VELTConvertString", fn(static_cast<qx_entry::ConvertString>(ConvertString))},
      {"VELTGetStringEncoding", fn(static_cast<qx_entry::GetStringEncoding>(GetStringEncoding))},
      {"VELTGetStringCFString", fn(static_cast<qx_entry::GetStringCFString>(GetStringCFString))},
      {"VELTLockString", fn(static_cast<qx_entry::LockString>(LockString))},
      {"VELTUnlockString", fn(static_cast<qx_entry::UnlockString>(UnlockString))},
      {"PluginGetStringData", fn(static_cast<qx_entry::GetStringData>(GetStringData))},
      {"PluginDisposeStringData", fn(static_cast<qx_entry::DisposeStringData>(DisposeStringData))},
      {"StringGetCString", fn(static_cast<qx_entry::StringGetCString>(StringGetCString))},
      {"VELTLoadGlobalMethod", fn(static_cast<qx_entry::LoadGlobalMethod>(LoadGlobalMethod))},
      {"FolderItemFromFSSpec", fn(static_cast<qx_entry::FolderItemFromFSSpec>(FolderItemFromFSSpec))},
      {"VELTFolderItemFromParentFSRef",
       fn(static_cast<qx_entry::FolderItemFromParentFSRef>(FolderItemFromParentFSRef))},
      {"VELTFolderItemGetNativePath",
       fn(static_cast<qx_entry::FolderItemGetNativePath>(FolderItemGetNativePath))},
      {"newMemoryBlock", fn(static_cast<qx_entry::NewMemoryBlock>(NewMemoryBlock))},
      {"memoryBlockGetPtr", fn(static_cast<qx_entry::MemoryBlockGetPtr>(MemoryBlockGetPtr))},
      {"memoryBlockGetSize", fn(static_cast<qx_entry::MemoryBlockGetSize>(MemoryBlockGetSize))},
      {"RuntimeArrayCreateSingleDimBoundedArray", fn(static_cast<qx_entry::CreateArray>(CreateArray))},
  };
  // count lets the caller walk the table without knowing its length.
  count = std::size(table);
  return table;
}

}  // namespace

// A null name, or one not in the table, answers null. Names compare exactly, case included, so
// "vELTLockObject" finds nothing.
void* resolveHostEntry(const char* entryName) {
  if (!entryName) return nullptr;
  std::size_t count = 0;
  const Entry* table = entryTable(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Comparing a string_view with the C string first measures it up to its NUL, so entryName must
    // be NUL-terminated.
    if (table[i].name == entryName) return table[i].function;
  }
  return nullptr;
}

}  // namespace qx::host
