// Folder items from File Manager references: the parent route and the FSSpec route.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plugin_fixture.h"

namespace {

using quelba::test::FakeHost;
using Route = FakeHost::FolderItemOrigin::Route;

// Fixture with a pid-named temporary folder and one file whose name holds non-ASCII UTF-8 bytes,
// so the name must survive conversion to the host's UTF-16.
class ZqvFolderItemTest : public ZqvPluginTest {
 protected:
  void SetUp() override {
    ZqvPluginTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("zqv-items-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    file = folder / "r\xC3\xA9sum\xC3\xA9.txt";
    std::ofstream(file) << "x";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // A failed conversion is recorded as a test failure, and the zeroed ref is still returned.
  FSRef refFor(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(macos::FSRefFromPOSIXPath(path, &ref), noErr) << path;
    return ref;
  }

  std::filesystem::path folder;
  std::filesystem::path file;
};

TEST_F(ZqvFolderItemTest, ItemWithParentComesFromParentAndName) {
  // An ordinary file has a parent, so the item is made from the parent's reference and the file
  // name.
  VELTobjectStruct* item = glue->folderItemFromFSRef(refFor(file.string()));
  ASSERT_NE(item, nullptr);
  auto origin = host.folderItemOrigin(item);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->route, Route::ParentFSRef);
  EXPECT_EQ(origin->name, u"r\u00e9sum\u00e9.txt");
  EXPECT_EQ(origin->path, file.string());
  release(item);
}

TEST_F(ZqvFolderItemTest, ParentRouteWithoutItsEntryGivesNil) {
  host.hideEntry("VELTFolderItemFromParentFSRef");
  EXPECT_EQ(glue->folderItemFromFSRef(refFor(file.string())), nullptr);
  // The FSSpec route is not used as a fallback when the parent entry is missing.
  EXPECT_EQ(host.lookupCount("FolderItemFromFSSpec"), 0);  // the other route is not tried
}

TEST_F(ZqvFolderItemTest, VolumeRootComesThroughAnFSSpec) {
  // The root has no parent, so only the FSSpec route can make it.
  VELTobjectStruct* item = glue->folderItemFromFSRef(refFor("/"));
  ASSERT_NE(item, nullptr);
  auto origin = host.folderItemOrigin(item);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->route, Route::FSSpec);
  EXPECT_EQ(origin->path, "/");
  release(item);
}

TEST_F(ZqvFolderItemTest, ReferenceToNothingGivesNil) {
  const FSRef nothing{};
  EXPECT_EQ(glue->folderItemFromFSRef(nothing), nullptr);
  // A value-initialized FSRef gives nil and leaves no host object behind.
  EXPECT_EQ(host.liveObjects(), 0u);
}

TEST_F(ZqvFolderItemTest, ItemThatHasGoneGivesNil) {
  // The reference is taken while the file exists; removing the file afterwards must make it give
  // nil.
  const FSRef ref = refFor(file.string());
  std::filesystem::remove(file);
  EXPECT_EQ(glue->folderItemFromFSRef(ref), nullptr);
}

}  // namespace
