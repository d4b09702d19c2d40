// The File Manager on a real temporary tree, awkward names included.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "macos/cf_url.h"
#include "macos/file_manager.h"
#include "temp_folder.h"

namespace {

std::string pathOf(const FSRef& ref) {
  UInt8 buffer[8192];
  if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr) return "<none>";
  return reinterpret_cast<char*>(buffer);
}

// A failed lookup is reported through EXPECT, but the zeroed ref is still returned, so the calling
// test keeps running.
FSRef refOf(const std::string& path, Boolean* isDirectory = nullptr) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, isDirectory), noErr) << path;
  return ref;
}

// Compares the whole ref byte for byte against a value-initialized one.
bool isZero(const FSRef& ref) {
  static const FSRef zero{};
  return std::memcmp(&ref, &zero, sizeof ref) == 0;
}

TEST(FileManagerTypes, HaveTheSizesOfTheOriginalRecords) {
  // Pins the record sizes byte for byte. 512 is a 2-byte length plus 255 UTF-16 units of 2 bytes
  // each.
  EXPECT_EQ(sizeof(FSRef), 80u);
  EXPECT_EQ(sizeof(FSSpec), 70u);
  EXPECT_EQ(sizeof(HFSUniStr255), 512u);
}

// One item to create in the temporary tree: a file or a folder at a relative path.
struct ItemCase {
  const char* what;
  std::string relative;
  bool folder;
};

// Each parameter gets a fresh temporary folder from the fixture.
class FileManagerTree : public testing::TestWithParam<ItemCase> {
 protected:
  TempFolder temp;
};

// Every item: its FSRef names its path; catalog info, name, FSSpec and parent
// all lead back to the same path.
TEST_P(FileManagerTree, EveryRouteLeadsBackToTheSamePath) {
  const ItemCase& item = GetParam();
  std::string path = item.folder ? temp.makeFolder(item.relative) : temp.write(item.relative, "x");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);

  // 2 is neither true nor false, so the check below shows that the call really wrote the flag.
  Boolean isDirectory = 2;
  FSRef ref = refOf(path, &isDirectory);
  EXPECT_EQ(isDirectory, item.folder);
  EXPECT_EQ(pathOf(ref), path);

  FSCatalogInfo catalog{};
  HFSUniStr255 name{};
  FSSpec spec{};
  FSRef parent{};
  // One call fills catalog data, the UTF-16 name, an FSSpec and the parent ref. Each is checked
  // against the path below.
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoNodeID, &catalog, &name, &spec, &parent), noErr);
  EXPECT_EQ(catalog.nodeFlags & kFSNodeIsDirectoryMask, item.folder ? kFSNodeIsDirectoryMask : 0);
  auto inode = static_cast<UInt32>(info.st_ino);
  // The inode is narrowed to 32 bits and compared only when it is above fsRtDirID. That value is
  // expected only for volume roots, as the next check shows.
  if (inode > fsRtDirID) {
    EXPECT_EQ(catalog.nodeID, inode);
  }
  EXPECT_NE(catalog.nodeID, fsRtDirID);

  std::string leaf = path.substr(path.rfind('/') + 1);
  EXPECT_EQ(pathOf(parent), path.substr(0, path.rfind('/')));

  // The UTF-16 name resolves back to exactly this item, whatever its bytes.
  FSRef again{};
  // Rebuilds the item from its parent and UTF-16 name. Names with invalid bytes must still convert
  // back to the same bytes.
  ASSERT_EQ(FSMakeFSRefUnicode(&parent, name.length, name.unicode, 0, &again), noErr);
  EXPECT_EQ(pathOf(again), path);

  std::string specPath;
  ASSERT_TRUE(macos::FSSpecGetPOSIXPath(&spec, &specPath));
  EXPECT_EQ(specPath, path);
  // spec.name is a length-prefixed string capped at 63 bytes. Its bytes must be a prefix of the
  // real leaf, which may be longer.
  ASSERT_LE(spec.name[0], 63);
  EXPECT_EQ(leaf.compare(0, spec.name[0], reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), 0);

  FSSpec direct{};
  // Building an FSSpec straight from the path must give the same path back.
  ASSERT_EQ(macos::FSSpecFromPOSIXPath(path, &direct), noErr);
  ASSERT_TRUE(macos::FSSpecGetPOSIXPath(&direct, &specPath));
  EXPECT_EQ(specPath, path);

  // A URL of the path finds the same item.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                         static_cast<CFIndex>(path.size()), item.folder);
  FSRef fromURL{};
  // The URL built from the path's bytes resolves to the same item.
  EXPECT_TRUE(CFURLGetFSRef(url, &fromURL));
  EXPECT_EQ(pathOf(fromURL), path);
  CFRelease(url);
}

// 255 bytes, one byte of 'n' per character.
const std::string kLongName(255, 'n');          // the longest name Linux allows
// 84 × 3 = 252 bytes, which stays under the 255-byte limit.
const std::string kLongUTF8Name = [] {           // 84 three-byte characters: 252 bytes
  std::string name;
  for (int i = 0; i < 84; ++i) name += "\xE6\x97\xA5";
  return name;
}();

// The cases cover long names, a nested long path, bytes that are not UTF-8, a newline and edge
// spaces. Every one must survive the round trips above.
INSTANTIATE_TEST_SUITE_P(
    Items, FileManagerTree,
    testing::Values(ItemCase{"file", "plain.txt", false}, ItemCase{"folder", "folder", true},
                    ItemCase{"longName", kLongName, false}, ItemCase{"longUTF8Name", kLongUTF8Name, true},
                    ItemCase{"longPath", "a/" + kLongName + "/" + kLongName + "/leaf", false},
                    ItemCase{"invalidUTF8", "bad\xFF\xFEname", false}, ItemCase{"latin1", "caf\xE9", false},
                    ItemCase{"surrogateBytes", "\xED\xA0\x80x", true}, ItemCase{"newline", "line\nbreak", false},
                    ItemCase{"spaces", " lead and trail ", false}),
    [](const testing::TestParamInfo<ItemCase>& info) { return info.param.what; });

// Two files whose names differ only in invalid bytes must map to distinct UTF-16 names, each
// resolving back to its own file.
TEST(FileManager, NamesThatDifferOnlyInInvalidBytesStayApart) {
  TempFolder temp;
  std::string valid = temp.write("caf\xC3\xA9", "utf8");
  std::string latin1 = temp.write("caf\xE9", "latin1");
  FSRef folder = refOf(temp.path());
  for (const std::string& path : {valid, latin1}) {
    FSRef item = refOf(path);
    HFSUniStr255 name{};
    ASSERT_EQ(FSGetCatalogInfo(&item, kFSCatInfoNone, nullptr, &name, nullptr, nullptr), noErr);
    FSRef found{};
    ASSERT_EQ(FSMakeFSRefUnicode(&folder, name.length, name.unicode, 0, &found), noErr);
    EXPECT_EQ(pathOf(found), path);
  }
}

TEST(FileManager, TheRootIsAVolumeRootWithoutParent) {
  FSRef root = refOf("/");
  FSCatalogInfo catalog{};
  FSRef parent;
  // Filling with 0xAB proves that the call overwrote the parent with zeros instead of leaving it
  // untouched.
  std::memset(&parent, 0xAB, sizeof parent);
  ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNodeID | kFSCatInfoNodeFlags, &catalog, nullptr, nullptr, &parent), noErr);
  EXPECT_EQ(catalog.nodeID, fsRtDirID);
  EXPECT_EQ(catalog.nodeFlags, kFSNodeIsDirectoryMask);
  EXPECT_TRUE(isZero(parent));
  // ... and the all-zero parent names nothing.
  EXPECT_EQ(FSGetCatalogInfo(&parent, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), nsvErr);
  EXPECT_EQ(pathOf(root), "/");
}

TEST(FileManager, AMountedFolderIsAVolumeRootToo) {
  struct stat root, proc;
  // The test checks volume roots only when /proc lies on its own device.
  if (::stat("/", &root) != 0 || ::stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
    GTEST_SKIP() << "/proc is not a separate mount here";
  FSRef ref = refOf("/proc");
  FSCatalogInfo catalog{};
  FSRef parent{};
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &catalog, nullptr, nullptr, &parent), noErr);
  EXPECT_EQ(catalog.nodeID, fsRtDirID);
  EXPECT_TRUE(isZero(parent));
}

TEST(FileManager, BadHandlesAndVanishedItemsFailWithTheirCodes) {
  FSRef zero{};
  FSRef garbage;
  std::memset(&garbage, 0x5A, sizeof garbage);
  FSCatalogInfo catalog{};
  // A zeroed ref gives nsvErr, while a garbage ref or a null pointer gives paramErr.
  EXPECT_EQ(FSGetCatalogInfo(&zero, kFSCatInfoNodeID, &catalog, nullptr, nullptr, nullptr), nsvErr);
  EXPECT_EQ(FSGetCatalogInfo(&garbage, kFSCatInfoNodeID, &catalog, nullptr, nullptr, nullptr), paramErr);
  EXPECT_EQ(FSGetCatalogInfo(nullptr, kFSCatInfoNodeID, &catalog, nullptr, nullptr, nullptr), paramErr);

  FSSpec zeroSpec{};
  std::string path;
  EXPECT_FALSE(macos::FSSpecGetPOSIXPath(&zeroSpec, &path));
  EXPECT_FALSE(macos::FSRefGetPOSIXPath(&zero, &path));

  TempFolder temp;
  std::string file = temp.write("gone", "x");
  FSRef ref = refOf(file);
  ASSERT_EQ(::unlink(file.c_str()), 0);
  // A ref outlives its item: lookups fail with fnfErr, but the ref still names the path.
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
  EXPECT_EQ(pathOf(ref), file);  // the handle still names its path

  FSRef missing{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &missing, nullptr), fnfErr);
  // An empty path is treated as not found.
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(""), &missing, nullptr), fnfErr);
  EXPECT_FALSE(CFURLGetFSRef(nullptr, &missing));
}

TEST(FileManager, MakePathNeedsRoomForTheTerminator) {
  FSRef root = refOf("/");
  UInt8 buffer[2];
  // "/" needs 2 bytes with its terminator, so a size of 1 is rejected.
  EXPECT_EQ(FSRefMakePath(&root, buffer, 1), paramErr);
  EXPECT_EQ(FSRefMakePath(&root, buffer, 2), noErr);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/");
}

// Names that would leave the folder, name nothing, contain a zero unit or a lone surrogate give
// bdNamErr. A valid but absent name gives fnfErr.
TEST(FileManager, ChildNamesCannotLeaveTheirFolder) {
  TempFolder temp;
  temp.write("inner/file", "x");
  FSRef inner = refOf(temp.path() + "/inner");
  struct Case {
    std::u16string name;
    OSErr expected;
  } cases[] = {
      {u"..", bdNamErr},          {u".", bdNamErr}, {u"", bdNamErr},
      {u"../inner", bdNamErr},    {std::u16string(u"a\0b", 3), bdNamErr},
      {std::u16string(1, char16_t{0xD800}), bdNamErr},  // a lone lead surrogate names no bytes
      {u"absent", fnfErr},        {u"file", noErr},
  };
  for (const Case& c : cases) {
    FSRef out{};
    EXPECT_EQ(FSMakeFSRefUnicode(&inner, c.name.size(), reinterpret_cast<const UniChar*>(c.name.data()), 0, &out),
              c.expected);
  }
  FSRef zero{};
  FSRef out{};
  // A zeroed parent gives nsvErr before the name is looked at.
  EXPECT_EQ(FSMakeFSRefUnicode(&zero, 4, reinterpret_cast<const UniChar*>(u"file"), 0, &out), nsvErr);
}

TEST(FileManager, PathsAreMadeAbsoluteWithTheLastNameKept) {
  TempFolder temp;
  std::string file = temp.write("dir/file", "x");
  ASSERT_EQ(::symlink(file.c_str(), (temp.path() + "/link").c_str()), 0);
  struct Case {
    std::string given;
    std::string expected;
  } cases[] = {
      {temp.path() + "/dir/../dir//file", file},
      {temp.path() + "/./dir/", temp.path() + "/dir"},
      {temp.path() + "/link", temp.path() + "/link"},
  };
  for (const Case& c : cases) EXPECT_EQ(pathOf(refOf(c.given)), c.expected) << c.given;
  FSRef ref{};
  // A trailing slash after a plain file names nothing.
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((file + "/").c_str()), &ref, nullptr), fnfErr);
}

TEST(FileNameConversion, EveryByteSequenceRoundTrips) {
  const std::string names[] = {"plain", "caf\xC3\xA9", "caf\xE9", "\xFF\xFE", "\xED\xA0\x80", "\xF0\x9F\x98\x80",
                               "\xF0\x9F\x98", "a\nb"};
  // Conversion must be lossless, and one byte never needs more than one UTF-16 unit.
  for (const std::string& name : names) {
    std::u16string unicode = macos::FileNameToUnicode(name);
    EXPECT_LE(unicode.size(), name.size());
    EXPECT_EQ(macos::FileNameFromUnicode(unicode), name);
  }
  // An invalid byte maps to 0xDC00 plus the byte: 0xE9 becomes U+DCE9.
  EXPECT_EQ(macos::FileNameToUnicode("caf\xE9"), std::u16string(u"caf\xDCE9"));
  // This lone low surrogate maps back to no byte sequence.
  EXPECT_EQ(macos::FileNameFromUnicode(std::u16string(1, char16_t{0xDC10})), std::nullopt);
}

}  // namespace
