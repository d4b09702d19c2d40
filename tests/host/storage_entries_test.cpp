// Folder items, memory blocks and arrays as plug-ins make them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "entry_access.h"
#include "host/pending_exception.h"
#include "macos/file_manager.h"
#include "runtime/array.h"
#include "runtime/folder_item.h"
#include "runtime/memory_block.h"

namespace {

using namespace qx;
using host_test::hostEntry;

// Fixture for the storage entry points. It records the live Object count before each test and
// expects the same count in TearDown, so every object a test is handed must be released through
// unlock or an adopted Ref before the test ends. It also expects that no host exception is left
// pending.
class HostStorageEntries : public testing::Test {
 protected:
  void SetUp() override { liveBefore_ = Object::liveObjects(); }
  void TearDown() override {
    EXPECT_EQ(Object::liveObjects(), liveBefore_);
    EXPECT_FALSE(host::hasPendingException());
  }
  // Resolved by its exported name through hostEntry. Tests pass it each object the host returned,
  // to drop the one reference they own.
  qx_entry::UnlockObject unlock = hostEntry<qx_entry::UnlockObject>("VELTUnlockObject");

 private:
  std::int64_t liveBefore_ = 0;
};

TEST_F(HostStorageEntries, MemoryBlocksHaveTheirSizeInWritableZeroedBytes) {
  auto newBlock = hostEntry<qx_entry::NewMemoryBlock>("newMemoryBlock");
  auto pointerOf = hostEntry<qx_entry::MemoryBlockGetPtr>("memoryBlockGetPtr");
  // Asks for an 8-byte block, and the loop below checks that each of the 8 bytes starts at zero.
  VELTmemoryBlockStruct* block = newBlock(8);
  ASSERT_NE(block, nullptr);
  auto* bytes = static_cast<unsigned char*>(pointerOf(block));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], 0);
  // Writes through the pointer the entry returned, then reads byte 7 back through the
  // MemoryBlock's own data(). That shows the pointer addresses the block's storage.
  std::memset(bytes, 0xAB, 8);
  auto* object = reinterpret_cast<VELTobjectStruct*>(block);
  auto* memory = dynamic_cast<MemoryBlock*>(Object::fromABI(object));
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->size(), 8);
  EXPECT_EQ(static_cast<unsigned char>(memory->data()[7]), 0xAB);
  // Released before the nil checks, so the live count is back to its start by TearDown.
  unlock(object);

  // A negative size yields nil, and asking for the pointer of nil also yields nil.
  EXPECT_EQ(newBlock(-1), nullptr);
  EXPECT_EQ(pointerOf(nullptr), nullptr);
}

TEST_F(HostStorageEntries, ArraysOfTheTwoElementTypesWithTheirUpperBound) {
  auto create = hostEntry<qx_entry::CreateArray>("RuntimeArrayCreateSingleDimBoundedArray");
  struct Case {
    std::int32_t type;
    std::int32_t upperBound;
    bool made;
  };
  // Each row is element type, upper bound and whether an array comes back. An upper bound of -1 is
  // accepted for both types while -2 is refused, and type 7 is refused whatever the bound.
  const Case cases[] = {
      {kVELTArrayInt32, 4, true}, {kVELTArrayInt32, -1, true}, {kVELTArrayString, -1, true},
      {kVELTArrayString, 2, true}, {7, 0, false},              {kVELTArrayString, -2, false},
  };
  for (const Case& c : cases) {
    // Folds type and bound into one number, so a failure shows which row it came from.
    SCOPED_TRACE(c.type * 100 + c.upperBound);
    VELTobjectStruct* made = create(c.type, c.upperBound);
    if (!c.made) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    ASSERT_NE(made, nullptr);
    // adopt takes over the reference that create returned, so the array is released when the Ref
    // leaves scope at the end of the iteration.
    Ref<Object> array = Ref<Object>::adopt(Object::fromABI(made));
    if (c.type == kVELTArrayInt32) {
      // checkedCast confirms the array has the element type that was asked for before its ubound
      // is compared.
      auto ints = checkedCast<Int32Array>(array);
      ASSERT_TRUE(ints);
      EXPECT_EQ(ints->ubound(), c.upperBound);
    } else {
      auto strings = checkedCast<StringArray>(array);
      ASSERT_TRUE(strings);
      EXPECT_EQ(strings->ubound(), c.upperBound);
    }
  }
}

// Adds to the storage fixture a fresh folder under /tmp holding one file whose name has bytes
// above ASCII. The base SetUp runs first, and the base TearDown runs last, after the folder has
// been removed.
class HostFolderItems : public HostStorageEntries {
 protected:
  void SetUp() override {
    HostStorageEntries::SetUp();
    char pattern[] = "/tmp/quelba-host-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so pattern holds the created path when it
    // succeeds.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::ofstream(folder_ / "caf\xC3\xA9.txt") << "x";
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    HostStorageEntries::TearDown();
  }
  // Gives the item's nativePath, or a marker that no real path can equal when the object is not a
  // FolderItem.
  std::string pathOf(VELTobjectStruct* item) {
    auto* folderItem = dynamic_cast<FolderItem*>(Object::fromABI(item));
    return folderItem ? folderItem->nativePath() : "(not a folder item)";
  }
  std::filesystem::path folder_;
};

TEST_F(HostFolderItems, FromAnFSSpecOrAParentAndANameToTheItemsPath) {
  const std::string file = (folder_ / "caf\xC3\xA9.txt").string();

  FSSpec spec{};
  ASSERT_EQ(macos::FSSpecFromPOSIXPath(file, &spec), noErr);
  VELTobjectStruct* fromSpec = hostEntry<qx_entry::FolderItemFromFSSpec>("FolderItemFromFSSpec")(&spec);
  ASSERT_NE(fromSpec, nullptr);
  EXPECT_EQ(pathOf(fromSpec), file);

  FSRef parent{};
  ASSERT_EQ(macos::FSRefFromPOSIXPath(folder_.string(), &parent), noErr);
  HFSUniStr255 name{};
  // The same name as UTF-16 units: c, a, f, the accented letter, the dot and t, x, t make 8 units.
  // So length is 8 and memcpy copies 16 bytes.
  const std::u16string unicode = u"caf\u00E9.txt";
  name.length = static_cast<UInt16>(unicode.size());
  std::memcpy(name.unicode, unicode.data(), unicode.size() * 2);
  auto fromParent = hostEntry<qx_entry::FolderItemFromParentFSRef>("VELTFolderItemFromParentFSRef");
  VELTobjectStruct* child = fromParent(&parent, &name);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(pathOf(child), file);

  // The native path: the bytes as they are, untagged.
  auto nativePath = hostEntry<qx_entry::FolderItemGetNativePath>("VELTFolderItemGetNativePath");
  // String::adopt takes over the returned record, so it is released when path leaves scope.
  String path = String::adopt(nativePath(child));
  EXPECT_EQ(path.bytes(), file);
  EXPECT_EQ(path.encoding(), Encodings::None);

  // What names nothing gives nil.
  const FSRef nothing{};
  EXPECT_EQ(fromParent(&nothing, &name), nullptr);
  EXPECT_EQ(fromParent(&parent, nullptr), nullptr);
  EXPECT_EQ(hostEntry<qx_entry::FolderItemFromFSSpec>("FolderItemFromFSSpec")(nullptr), nullptr);
  EXPECT_EQ(nativePath(nullptr), nullptr);
  // A memory block is passed where a folder item belongs, to show that the entry checks the
  // object's kind. The block is unlocked right after.
  VELTobjectStruct* block = reinterpret_cast<VELTobjectStruct*>(hostEntry<qx_entry::NewMemoryBlock>("newMemoryBlock")(1));
  EXPECT_EQ(nativePath(block), nullptr);  // not a folder item
  unlock(block);

  // Both items are released last because the checks above still use them.
  unlock(fromSpec);
  unlock(child);
}

}  // namespace
