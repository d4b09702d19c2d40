// The members of class "application", against the real platform layer.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "macos/testing.h"
#include "process_member_fixture.h"

namespace {

class ZqvAppExtensionTest : public ZqvMemberTest {
 protected:
  void SetUp() override {
    ZqvMemberTest::SetUp();
    // No X display: the members that need one answer their failure values.
    if (const char* display = std::getenv("DISPLAY")) savedDisplay = display;
    ::unsetenv("DISPLAY");
  }
  void TearDown() override {
    if (!savedDisplay.empty()) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    CFBundleSetMainBundlePathForTesting(nullptr);
  }
  std::string savedDisplay;
};

TEST_F(ZqvAppExtensionTest, CurrentProcessFacts) {
  VELTobjectStruct* file = invokeApp<VELTobjectStruct*>("ApplicationFileZQV as folderitem");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(host.folderItemPath(file), std::filesystem::canonical("/proc/self/exe").string());
  release(file);

  VELTstringStruct* creator = invokeApp<VELTstringStruct*>("ApplicationCreatorCodeZQV as string");
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(creator->encoding, kVELTEncodingASCII);
  EXPECT_EQ(text(creator), "????");
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>("ApplicationNameZQV as string")), "process_tests");
  EXPECT_GT(invokeApp<double>("LaunchTimeZQV as double"), 0.0);

  const double before = static_cast<double>(std::clock());
  EXPECT_GE(invokeApp<double>("ProcessTimeZQV as double"), before);
  EXPECT_FALSE(invokeApp<bool>("IsBundleZQV as boolean"));  // the test program has no Resources beside it
}

TEST_F(ZqvAppExtensionTest, WithoutDisplayFrontAndHidingFail) {
  EXPECT_FALSE(invokeApp<bool>("FrontmostZQV as Boolean"));
  EXPECT_FALSE(invokeApp<bool>("HideMeZQV as boolean"));
  EXPECT_FALSE(invokeApp<bool>("HideOthersZQV as boolean"));
  auto frontmost = host.method("application", "FrontmostZQV as Boolean");
  FakeHost::call<void>(frontmost->setter, static_cast<VELTobjectStruct*>(nullptr), true);  // answers nothing
}

class ZqvBundleTest : public ZqvAppExtensionTest {
 protected:
  void SetUp() override {
    ZqvAppExtensionTest::SetUp();
    bundle = std::filesystem::temp_directory_path() / ("zqv-bundle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(bundle / "Resources/en.lproj");
    std::ofstream(bundle / "Resources/en.lproj/Localizable.strings") << "\"Hello\" = \"Hi there\";\n";
    std::ofstream(bundle / "Resources/en.lproj/Menus.strings") << "\"File\" = \"Datei\";\n";
    std::ofstream(bundle / "Resources/readme.txt") << "x";
    ::setenv("LANGUAGE", "en", 1);
    CFBundleSetMainBundlePathForTesting(bundle.c_str());
  }
  void TearDown() override {
    ZqvAppExtensionTest::TearDown();
    std::filesystem::remove_all(bundle);
  }
  VELTstringStruct* str(const char* s) { return host.newString(s, kVELTEncodingASCII); }
  std::filesystem::path bundle;
};

TEST_F(ZqvBundleTest, FoldersAndLocalizedStrings) {
  VELTobjectStruct* folder = invokeApp<VELTobjectStruct*>("BundleFolderZQV as folderitem");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(host.folderItemPath(folder), bundle.string());
  release(folder);
  VELTobjectStruct* resources = invokeApp<VELTobjectStruct*>("BundleResourceFolderZQV as folderitem");
  ASSERT_NE(resources, nullptr);
  EXPECT_EQ(host.folderItemPath(resources), (bundle / "Resources").string());
  release(resources);

  VELTstringStruct* hello = str("Hello");
  VELTstringStruct* missing = str("Nope");
  VELTstringStruct* file = str("File");
  VELTstringStruct* menus = str("Menus");
  const std::string one = "BundleLocalizedStringZQV(key as string) as string";
  const std::string two = "BundleLocalizedStringZQV(key as string,fromtable as string) as string";
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(one, hello)), "Hi there");
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(one, missing)), "Nope");
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(one, static_cast<VELTstringStruct*>(nullptr))), "<nil>");
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(two, file, menus)), "Datei");
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(two, file, static_cast<VELTstringStruct*>(nullptr))), "<nil>");

  VELTstringStruct* readme = str("readme");
  VELTstringStruct* txt = str("txt");
  const std::string resource =
      "BundleResourceFolderItemLocalizedZQV(ResourceName as string, ResourceType as string, SubDirectory as "
      "string) as folderitem";
  VELTobjectStruct* item = invokeApp<VELTobjectStruct*>(resource, readme, txt, static_cast<VELTstringStruct*>(nullptr));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(host.folderItemPath(item), (bundle / "Resources/readme.txt").string());
  release(item);
  EXPECT_EQ(invokeApp<VELTobjectStruct*>(resource, missing, txt, static_cast<VELTstringStruct*>(nullptr)), nullptr);
  for (VELTstringStruct* s : {hello, missing, file, menus, readme, txt}) release(s);
  EXPECT_EQ(host.liveStrings(), 0u);
}

TEST_F(ZqvBundleTest, HelpBookFailuresAreReported) {
  EXPECT_NE(invokeApp<std::int32_t>("RegisterHelpBookZQV as integer"), 0);  // the bundle has no help book
  VELTstringStruct* query = str("x");
  const std::string search = "SearchHelpBookZQV(bookname as string, query as string) as integer";
  EXPECT_EQ(invokeApp<std::int32_t>(search, static_cast<VELTstringStruct*>(nullptr),
                                    static_cast<VELTstringStruct*>(nullptr)),
            -1);
  EXPECT_NE(invokeApp<std::int32_t>(search, static_cast<VELTstringStruct*>(nullptr), query), 0);
  EXPECT_NE(invokeApp<std::int32_t>("GotoMainHelpBookTOCZQV(developer as boolean) as integer", false), 0);
  release(query);
}

TEST_F(ZqvAppExtensionTest, WithoutBundleBundleMembersAnswerNil) {
  EXPECT_EQ(invokeApp<VELTobjectStruct*>("BundleFolderZQV as folderitem"), nullptr);
  EXPECT_EQ(invokeApp<VELTobjectStruct*>("BundleResourceFolderZQV as folderitem"), nullptr);
  EXPECT_EQ(invokeApp<std::int32_t>("RegisterHelpBookZQV as integer"), -1);
}

}  // namespace
