// Host entries for folder items, memory blocks and arrays.
#include <string>

#include "host/host_entry_functions.h"
#include "host/pending_exception.h"
#include "macos/file_manager.h"
#include "runtime/array.h"
#include "runtime/folder_item.h"
#include "runtime/memory_block.h"
#include "runtime/string_record.h"

namespace qx::host::entries {
namespace {

// leak() gives up the handle's ownership, so the new item survives this call and its ABI pointer
// carries the reference the plug-in receives.
VELTobjectStruct* newFolderItem(std::string path) {
  return make<FolderItem>(std::move(path)).leak()->abi();
}

// Arrays larger than this are refused rather than left to exhaust memory.
constexpr std::int32_t kMaxArrayUpperBound = 0x0FFFFFFF;

}  // namespace

// A null spec, or one the file manager layer cannot turn into a POSIX path, gives null rather than
// an item.
VELTobjectStruct* FolderItemFromFSSpec(const FSSpec* spec) {
  return guardEntry<VELTobjectStruct*>(nullptr, [&]() -> VELTobjectStruct* {
    std::string path;
    if (!spec || !macos::FSSpecGetPOSIXPath(spec, &path)) return nullptr;
    return newFolderItem(std::move(path));
  });
}

VELTobjectStruct* FolderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name) {
  return guardEntry<VELTobjectStruct*>(nullptr, [&]() -> VELTobjectStruct* {
    // HFSUniStr255 holds at most 255 UTF-16 units, so a larger length is refused before the File
    // Manager would read past its array.
    if (!parent || !name || name->length > 255) return nullptr;
    FSRef child{};
    if (FSMakeFSRefUnicode(parent, name->length, name->unicode, 0, &child) != noErr) return nullptr;
    std::string path;
    if (!macos::FSRefGetPOSIXPath(&child, &path)) return nullptr;
    return newFolderItem(std::move(path));
  });
}

VELTstringStruct* FolderItemGetNativePath(VELTobjectStruct* folderItem) {
  return guardEntry<VELTstringStruct*>(nullptr, [&]() -> VELTstringStruct* {
    // Any object that is not a FolderItem gives null.
    auto* item = dynamic_cast<FolderItem*>(Object::fromABI(folderItem));
    if (!item) return nullptr;
    // Raw bytes: a Linux file name need not be valid in any encoding.
    return newStringRecord(item->nativePath(), Encodings::None);
  });
}

VELTmemoryBlockStruct* NewMemoryBlock(std::int32_t size) {
  return guardEntry<VELTmemoryBlockStruct*>(nullptr, [&]() -> VELTmemoryBlockStruct* {
    // Negative sizes give null; a zero size is accepted. The block's object pointer is handed out
    // retyped, and the two getters below cast it back.
    if (size < 0) return nullptr;
    return reinterpret_cast<VELTmemoryBlockStruct*>(make<MemoryBlock>(size).leak()->abi());
  });
}

void* MemoryBlockGetPtr(VELTmemoryBlockStruct* block) {
  // Unguarded: anything that is not a MemoryBlock gives null here and 0 from the size getter.
  auto* memory = dynamic_cast<MemoryBlock*>(Object::fromABI(reinterpret_cast<VELTobjectStruct*>(block)));
  return memory ? static_cast<void*>(memory->data()) : nullptr;
}

std::int32_t MemoryBlockGetSize(VELTmemoryBlockStruct* block) {
  auto* memory = dynamic_cast<MemoryBlock*>(Object::fromABI(reinterpret_cast<VELTobjectStruct*>(block)));
  return memory ? memory->size() : 0;
}

VELTobjectStruct* CreateArray(std::int32_t elementType, std::int32_t upperBound) {
  return guardEntry<VELTobjectStruct*>(nullptr, [&]() -> VELTobjectStruct* {
    // -1 makes an empty array and 9 gives ten elements, indexes 0 to 9. Bounds outside -1 to
    // kMaxArrayUpperBound give null, as do element types other than Int32 and String.
    if (upperBound < -1 || upperBound > kMaxArrayUpperBound) return nullptr;
    switch (elementType) {
      case kVELTArrayInt32: {
        auto array = make<Int32Array>();
        array->resize(upperBound);
        return array.leak()->abi();
      }
      case kVELTArrayString: {
        auto array = make<StringArray>();
        array->resize(upperBound);
        return array.leak()->abi();
      }
      default:
        return nullptr;
    }
  });
}

}  // namespace qx::host::entries
