// The members of class "application", against the real platform layer.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "eventually.h"
#include "macos/apple_help.h"
#include "macos/process_manager.h"
#include "macos/testing.h"
#include "process_member_fixture.h"

namespace {

// Fixture for the application members: each test starts with DISPLAY removed, so members that need
// an X display take their failure path, and ends with DISPLAY put back and the test main-bundle
// path reset to null, so that a bundle set by a derived fixture does not reach the next test.
class ZqvAppExtensionTest : public ZqvMemberTest {
 protected:
  // The base set-up runs first. DISPLAY is copied before it is removed, and when it was unset the
  // copy stays empty.
  void SetUp() override {
    ZqvMemberTest::SetUp();
    // No X display: the members that need one answer their failure values.
    if (const char* display = std::getenv("DISPLAY")) savedDisplay = display;
    ::unsetenv("DISPLAY");
  }
  void TearDown() override {
    // An empty savedDisplay means DISPLAY was unset at the start, so it is left unset.
    if (!savedDisplay.empty()) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    CFBundleSetMainBundlePathForTesting(nullptr);
  }
  std::string savedDisplay;
};

// Compares each fact about the running test program with what the platform layer or the C library
// reports for it directly.
TEST_F(ZqvAppExtensionTest, CurrentProcessFacts) {
  VELTobjectStruct* file = invokeApp<VELTobjectStruct*>("ApplicationFileZQV as folderitem");
  ASSERT_NE(file, nullptr);
  // canonical resolves the /proc/self/exe link to the real path, so the member's path must be
  // fully resolved as well.
  EXPECT_EQ(host.folderItemPath(file), std::filesystem::canonical("/proc/self/exe").string());
  release(file);

  VELTstringStruct* creator = invokeApp<VELTstringStruct*>("ApplicationCreatorCodeZQV as string");
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(creator->encoding, kVELTEncodingASCII);
  EXPECT_EQ(text(creator), "????");
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>("ApplicationNameZQV as string")), "process_tests");

  // Exactly what the platform reports: no cut to 32 bits, no sign lost.
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  ProcessInfoRec info{};
  // The record's size is filled in before the call, as GetProcessInformation expects of its
  // caller.
  info.processInfoLength = sizeof info;
  ASSERT_EQ(GetProcessInformation(&me, &info), noErr);
  // Exact equality: the member must hand over processLaunchDate converted straight to double.
  EXPECT_EQ(invokeApp<double>("LaunchTimeZQV as double"), static_cast<double>(info.processLaunchDate));
  // Two std::clock() readings bracket the call, so ProcessTimeZQV must be the processor time at
  // the moment of the call, in clock ticks.
  const double before = static_cast<double>(std::clock());
  const double processTime = invokeApp<double>("ProcessTimeZQV as double");
  const double after = static_cast<double>(std::clock());
  EXPECT_LE(before, processTime);
  EXPECT_LE(processTime, after);
  EXPECT_FALSE(invokeApp<bool>("IsBundleZQV as boolean"));  // the test program has no Resources beside it
}

// Without a display that answers, the members that need one answer their
// failure values; the setter does try the display (once) and raises nothing.
TEST_F(ZqvAppExtensionTest, WithoutDisplayFrontAndHidingFail) {
  // One case per DISPLAY setting. A null display means DISPLAY is unset, and attempts is how many
  // X connections the Frontmost setter should try.
  struct Case {
    const char* what;
    const char* display;
    unsigned long attempts;
  };
  auto frontmost = host.method("application", "FrontmostZQV as Boolean");
  // With no DISPLAY the setter has nothing to try, so 0 attempts; with ":4711", which no server
  // answers, it tries exactly once.
  for (const Case& c : {Case{"no DISPLAY", nullptr, 0}, Case{"a display nobody serves", ":4711", 1}}) {
    SCOPED_TRACE(c.what);
    if (c.display)
      ::setenv("DISPLAY", c.display, 1);
    else
      ::unsetenv("DISPLAY");
    EXPECT_FALSE(invokeApp<bool>("FrontmostZQV as Boolean"));
    EXPECT_FALSE(invokeApp<bool>("HideMeZQV as boolean"));
    EXPECT_FALSE(invokeApp<bool>("HideOthersZQV as boolean"));
    // The attempt counter is read just before the setter, so the difference counts that call
    // alone.
    const unsigned long attempts = ProcessManagerXConnectionAttemptsForTesting();
    FakeHost::call<void>(frontmost->setter, static_cast<VELTobjectStruct*>(nullptr), true);  // answers nothing
    EXPECT_EQ(ProcessManagerXConnectionAttemptsForTesting() - attempts, c.attempts) << "tries to reach the display";
    // The failed set changes nothing: the getter still answers false.
    EXPECT_FALSE(invokeApp<bool>("FrontmostZQV as Boolean"));
    // Every failure here is silent, so the host has no raised exception.
    EXPECT_TRUE(host.raised().empty());
  }
}

// Help-book declarations used by more than one test. They must match the registered ones character
// for character, spaces included.
constexpr const char* kSearch = "SearchHelpBookZQV(bookname as string, query as string) as integer";
constexpr const char* kContents = "GotoMainHelpBookTOCZQV(developer as boolean) as integer";
constexpr const char* kLookup = "LookupHelpBookAnchorZQV(bookname as string, anchor as string) as integer";
constexpr const char* kGoto = "GotoHelpBookPageZQV(bookname as string, path as string, anchor as string) as integer";

// Fixture that builds a bundle folder in the temporary directory, with English string tables and
// one resource file, and makes it the main bundle for the test.
class ZqvBundleTest : public ZqvAppExtensionTest {
 protected:
  void SetUp() override {
    ZqvAppExtensionTest::SetUp();
    // The pid in the folder name keeps test programs run at the same time apart.
    bundle = std::filesystem::temp_directory_path() / ("zqv-bundle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(bundle / "Resources/en.lproj");
    // Localizable is the table the one-argument lookup reads; its only entry maps Hello to Hi
    // there.
    std::ofstream(bundle / "Resources/en.lproj/Localizable.strings") << "\"Hello\" = \"Hi there\";\n";
    // A second table, read only when a lookup names it as fromtable.
    std::ofstream(bundle / "Resources/en.lproj/Menus.strings") << "\"File\" = \"Datei\";\n";
    std::ofstream(bundle / "Resources/readme.txt") << "x";
    ::setenv("LANGUAGE", "en", 1);
    // With LANGUAGE set to en just above, lookups take the en.lproj tables of this folder.
    CFBundleSetMainBundlePathForTesting(bundle.c_str());
  }
  void TearDown() override {
    // The base tear-down runs first, so the bundle path is cleared before the folder is removed.
    ZqvAppExtensionTest::TearDown();
    std::filesystem::remove_all(bundle);
  }
  VELTstringStruct* str(const char* s) { return host.newString(s, kVELTEncodingASCII); }
  std::filesystem::path bundle;
};

TEST_F(ZqvBundleTest, FoldersAndLocalizedStrings) {
  VELTobjectStruct* folder = invokeApp<VELTobjectStruct*>("BundleFolderZQV as folderitem");
  ASSERT_NE(folder, nullptr);
  // The member's path is compared with the path as it was given, without canonical.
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
  // A key found in Localizable answers its translation.
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(one, hello)), "Hi there");
  // A key found in no table answers the key itself.
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(one, missing)), "Nope");
  // A nil key gives what text() shows as <nil>, and so does a nil table below.
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(one, static_cast<VELTstringStruct*>(nullptr))), "<nil>");
  // Naming Menus as the table reads Menus.strings, where File maps to Datei.
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(two, file, menus)), "Datei");
  EXPECT_EQ(text(invokeApp<VELTstringStruct*>(two, file, static_cast<VELTstringStruct*>(nullptr))), "<nil>");

  VELTstringStruct* readme = str("readme");
  VELTstringStruct* txt = str("txt");
  const std::string resource =
      "BundleResourceFolderItemLocalizedZQV(ResourceName as string, ResourceType as string, SubDirectory as "
      "string) as folderitem";
  // Name and type combine into readme.txt, and a nil SubDirectory looks in Resources itself.
  VELTobjectStruct* item = invokeApp<VELTobjectStruct*>(resource, readme, txt, static_cast<VELTstringStruct*>(nullptr));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(host.folderItemPath(item), (bundle / "Resources/readme.txt").string());
  release(item);
  EXPECT_EQ(invokeApp<VELTobjectStruct*>(resource, missing, txt, static_cast<VELTstringStruct*>(nullptr)), nullptr);
  for (VELTstringStruct* s : {hello, missing, file, menus, readme, txt}) release(s);
  // Once every string made by str is released, the host must hold no strings at all.
  EXPECT_EQ(host.liveStrings(), 0u);
}

// Each member hands on the help layer's own code.
TEST_F(ZqvBundleTest, HelpBookFailuresAreReported) {
  // Clears any book an earlier test registered, so lookups find none.
  AHForgetHelpBooksForTesting();
  EXPECT_EQ(invokeApp<std::int32_t>("RegisterHelpBookZQV as integer"), kAHNoHelpBookErr);  // the bundle has none
  VELTstringStruct* x = str("x");
  VELTstringStruct* nil = nullptr;
  struct Case {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t code;
  };
  // A nil query answers -1 and a nil anchor answers paramErr, ahead of the missing book. The other
  // cases pass on kAHNoHelpBookErr, the developer contents included.
  const Case cases[] = {
      {"search without a query", [&] { return invokeApp<std::int32_t>(kSearch, nil, nil); }, -1},
      {"search without a book", [&] { return invokeApp<std::int32_t>(kSearch, nil, x); }, kAHNoHelpBookErr},
      {"user contents without a book", [&] { return invokeApp<std::int32_t>(kContents, false); }, kAHNoHelpBookErr},
      {"developer contents", [&] { return invokeApp<std::int32_t>(kContents, true); }, kAHNoHelpBookErr},
      {"anchor nil", [&] { return invokeApp<std::int32_t>(kLookup, nil, nil); }, paramErr},
      {"anchor without a book", [&] { return invokeApp<std::int32_t>(kLookup, nil, x); }, kAHNoHelpBookErr},
      {"page without a book", [&] { return invokeApp<std::int32_t>(kGoto, nil, nil, nil); }, kAHNoHelpBookErr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
  release(x);
}

// A bundle with a help book, and an xdg-open that writes down what it was asked to open.
class ZqvHelpBookTest : public ZqvBundleTest {
 protected:
  // Adds a help book, Guide, to the bundle and puts a fake xdg-open first on PATH. Its pages are
  // index.html and topics/colours.html, which holds the anchor red.
  void SetUp() override {
    ZqvBundleTest::SetUp();
    AHForgetHelpBooksForTesting();
    std::filesystem::create_directories(bundle / "Resources/Guide/topics");
    std::ofstream(bundle / "Resources/Guide/index.html") << "<h1>Guide</h1>";
    std::ofstream(bundle / "Resources/Guide/topics/colours.html") << "<h2 id=\"red\">Red</h2>";
    std::filesystem::create_directories(bundle / "bin");
    const auto opener = bundle / "bin/xdg-open";
    // The script appends its first argument, as one line, to the file named opened in the bundle,
    // which lastOpened reads back.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (bundle / "opened").string() << "'\n";
    // owner_all gives the owner the execute bit; without it the shell would not run the script
    // from PATH.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    // PATH is saved for TearDown and then set with bundle/bin ahead of it, so this xdg-open is
    // found first.
    savedPath = std::getenv("PATH");
    ::setenv("PATH", ((bundle / "bin").string() + ":" + savedPath).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath.c_str(), 1);
    // Forgets the book before the base tear-down removes the folder that holds it.
    AHForgetHelpBooksForTesting();
    ZqvBundleTest::TearDown();
  }
  // The last address opened, once it has arrived (xdg-open runs detached).
  std::string lastOpened(std::size_t count) {
    std::vector<std::string> lines;
    // The lambda rereads the whole file each time, clearing lines first, until at least count
    // lines are there.
    quelba::test::eventually([&] {
      lines.clear();
      std::ifstream file(bundle / "opened");
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      return lines.size() >= count;
    });
    // Anything but exactly count lines comes back as a marker and fails the comparison; for
    // example, three lines when two were expected give "<3 opened>".
    return lines.size() == count ? lines.back() : "<" + std::to_string(lines.size()) + " opened>";
  }
  std::string savedPath;
};

TEST_F(ZqvHelpBookTest, AnchorsAndPagesOpenOrSayWhyNot) {
  // Registration succeeds now that the bundle holds a book, unlike in HelpBookFailuresAreReported.
  ASSERT_EQ(invokeApp<std::int32_t>("RegisterHelpBookZQV as integer"), noErr);
  VELTstringStruct* guide = str("Guide");
  VELTstringStruct* red = str("red");
  VELTstringStruct* blue = str("blue");
  VELTstringStruct* page = str("topics/colours.html");
  VELTstringStruct* outside = str("../readme.txt");
  VELTstringStruct* missing = str("nowhere.html");
  VELTstringStruct* nil = nullptr;
  // The book's file URL, with a trailing slash; each expected address is a path inside it.
  const std::string book = "file://" + (bundle / "Resources/Guide/").string();
  struct Case {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t code;
    std::string opened;  // empty: nothing opens
  };
  // A nil book name means the registered book. A page path that leads out of the book with ..
  // answers paramErr, and a book name that nothing matches answers kAHNoHelpBookErr.
  const Case cases[] = {
      {"anchor", [&] { return invokeApp<std::int32_t>(kLookup, guide, red); }, noErr, book + "topics/colours.html#red"},
      {"anchor in the registered book", [&] { return invokeApp<std::int32_t>(kLookup, nil, red); }, noErr,
       book + "topics/colours.html#red"},
      {"unknown anchor", [&] { return invokeApp<std::int32_t>(kLookup, guide, blue); }, kAHPageNotFoundErr, ""},
      {"page", [&] { return invokeApp<std::int32_t>(kGoto, guide, page, nil); }, noErr, book + "topics/colours.html"},
      {"page at an anchor", [&] { return invokeApp<std::int32_t>(kGoto, guide, page, red); }, noErr,
       book + "topics/colours.html#red"},
      {"unknown page", [&] { return invokeApp<std::int32_t>(kGoto, guide, missing, nil); }, kAHPageNotFoundErr, ""},
      {"page outside the book", [&] { return invokeApp<std::int32_t>(kGoto, guide, outside, nil); }, paramErr, ""},
      {"unknown book", [&] { return invokeApp<std::int32_t>(kGoto, red, nil, nil); }, kAHNoHelpBookErr, ""},
      // Last, so that an address opened by a failing case above shows as one too many.
      {"first page", [&] { return invokeApp<std::int32_t>(kGoto, guide, nil, nil); }, noErr, book + "index.html"},
  };
  // Counts the addresses that should have been opened so far; each opening case adds one.
  std::size_t opened = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.code);
    // Failing cases are not read back. A stray open from one of them makes the line count too high
    // at the next opening case.
    if (!c.opened.empty()) {
      EXPECT_EQ(lastOpened(++opened), c.opened);
    }
  }
  for (VELTstringStruct* s : {guide, red, blue, page, outside, missing}) release(s);
}

// With no main-bundle path the folder members answer nil and registration answers -1, where a
// bundle without a book answers kAHNoHelpBookErr.
TEST_F(ZqvAppExtensionTest, WithoutBundleBundleMembersAnswerNil) {
  EXPECT_EQ(invokeApp<VELTobjectStruct*>("BundleFolderZQV as folderitem"), nullptr);
  EXPECT_EQ(invokeApp<VELTobjectStruct*>("BundleResourceFolderZQV as folderitem"), nullptr);
  EXPECT_EQ(invokeApp<std::int32_t>("RegisterHelpBookZQV as integer"), -1);
}

}  // namespace
