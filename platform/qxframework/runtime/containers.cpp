// Class descriptions of the small framework classes: arrays, delegates,
// folder items, memory blocks.
#include <unistd.h>

#include <sys/stat.h>

#include "runtime/array.h"
#include "runtime/delegate.h"
#include "runtime/folder_item.h"
#include "runtime/memory_block.h"

namespace qx {

namespace {
// Allocates a base-less class record that is never freed and adds it to the registry. Every caller
// here passes only a name, so the factory stays empty and none of these classes can be made by
// name.
const ClassInfo& registered(const char* name, ClassInfo::Factory factory = {}) {
  auto* c = new ClassInfo(name);
  c->factory = std::move(factory);
  ClassRegistry::instance().add(*c);
  return *c;
}
}  // namespace

const ClassInfo& int32ArrayClass() {
  // The static reference is set on the first call, so each class joins the registry only then, and
  // its place in the order depends on which class is used first.
  static const ClassInfo& cls = registered("Int32()");
  return cls;
}

const ClassInfo& stringArrayClass() {
  static const ClassInfo& cls = registered("String()");
  return cls;
}

const ClassInfo& delegateClass() {
  static const ClassInfo& cls = registered("Delegate");
  return cls;
}

const ClassInfo& FolderItem::staticClass() {
  static const ClassInfo& cls = registered("FolderItem");
  return cls;
}

// The path is stored exactly as given, with no conversion.
FolderItem::FolderItem(std::string nativePath) : Object(staticClass()), path_(std::move(nativePath)) {}

bool FolderItem::exists() const {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link whose target is missing still counts as
  // existing.
  return ::lstat(path_.c_str(), &st) == 0;
}

const ClassInfo& MemoryBlock::staticClass() {
  static const ClassInfo& cls = registered("MemoryBlock");
  return cls;
}

// A negative size gives an empty block. The vector value-initialises its bytes, which is what
// makes the block zero-filled.
MemoryBlock::MemoryBlock(std::int32_t size)
    : Object(staticClass()), bytes_(static_cast<std::size_t>(size < 0 ? 0 : size)) {}

}  // namespace qx
