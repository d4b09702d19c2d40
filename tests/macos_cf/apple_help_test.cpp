// Help books with a fake xdg-open that records the URL it was given.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "macos/apple_help.h"
#include "macos/cf_ref.h"
#include "macos/testing.h"
#include "temp_folder.h"

using macos::CFRef;

namespace {

// Wraps a new UTF-8 CFString in a CFRef, or gives an empty CFRef for nullptr, so a test can pass a
// null CFStringRef through get().
CFRef<CFStringRef> cf(const char* text) {
  return CFRef<CFStringRef>(text == nullptr ? nullptr : CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
}

// Each test builds a temporary App bundle. Its Guide book has an index, plain, nested and spaced
// pages and pages carrying anchors, and there is a ja.lproj copy of Guide, a second book Other, a
// NotABook folder without index.html, and a Plain bundle with no help. A shell script named
// xdg-open is placed first on PATH. It appends each URL it receives to opened.txt, which is how
// the tests see what would have been shown.
class HelpTest : public testing::Test {
 protected:
  void SetUp() override {
    // Clears the book registry, so each test starts with nothing registered.
    AHForgetHelpBooksForTesting();
    temp.write("App/Resources/Guide/index.html", "<html><body><h1>Guide</h1></body></html>");
    temp.write("App/Resources/Guide/a.html", "<p>Say <b>Hello</b> World &amp; more</p>");
    temp.write("App/Resources/Guide/topics/b.html", "<h2 id=\"colors\">Colours</h2><a name='shapes'></a>");
    temp.write("App/Resources/Guide/topics/c.html", "<div data-id=\"hidden\">Hello World</div>");
    temp.write("App/Resources/Guide/z page.html", "<p>caf\xC3\xA9 CAF\xC3\x89</p>");
    temp.write("App/Resources/ja.lproj/Guide/index.html", "<p>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</p>");
    temp.write("App/Resources/Other/index.html", "<p>other</p>");
    temp.write("App/Resources/NotABook/page.html", "<p>no index</p>");
    temp.write("Plain/Resources/readme.txt", "no help here");
    record = temp.path() + "/opened.txt";
    std::string script = temp.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
    ::chmod(script.c_str(), 0755);
    // A folder with no xdg-open in it, used to make the launcher missing.
    temp.makeFolder("empty-bin");
    env.set("PATH", (temp.path() + "/bin:" + std::getenv("PATH")).c_str());
    // Clears the locale variables that take precedence over LANG, so that LANG alone chooses the
    // book's language.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.set(name, nullptr);
    env.set("LANG", "en_US.UTF-8");
  }

  // Builds an FSRef to a folder under the temporary root and returns what registration answered. A
  // failing FSPathMakeRef is recorded as a test failure.
  OSStatus registerBundle(const std::string& relative) {
    FSRef ref{};
    std::string path = temp.path() + "/" + relative;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    return AHRegisterHelpBook(&ref);
  }

  // The URLs opened so far, once count of them have arrived (xdg-open runs detached).
  std::vector<std::string> opened(std::size_t count) {
    // Polls up to 1000 times, 10 ms apart, about ten seconds in all. Each pass rereads the whole
    // record and returns once it holds count lines or the attempts run out.
    std::vector<std::string> lines;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      lines.clear();
      std::ifstream file(record);
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  std::string url(const std::string& page) { return "file://" + temp.path() + "/App/Resources/" + page; }

  TempFolder temp;
  ScopedEnvironment env;
  std::string record;
};

TEST_F(HelpTest, NothingOpensBeforeABookIsRegistered) {
  // Before any registration every call answers kAHNoHelpBookErr, except a null FSRef, which is
  // paramErr. A bundle whose Resources holds no book is refused as well.
  EXPECT_EQ(AHGotoMainTOC(kAHTOCTypeUser), kAHNoHelpBookErr);
  EXPECT_EQ(AHGotoPage(nullptr, nullptr, nullptr), kAHNoHelpBookErr);
  EXPECT_EQ(AHRegisterHelpBook(nullptr), paramErr);
  EXPECT_EQ(registerBundle("Plain"), kAHNoHelpBookErr);
  EXPECT_EQ(AHSearch(nullptr, cf("Hello").get()), kAHNoHelpBookErr);
}

TEST_F(HelpTest, EachCallOpensTheRightPage) {
  ASSERT_EQ(registerBundle("App"), noErr);
  struct Case {
    const char* what;
    std::function<OSStatus()> call;
    std::string expected;
  } cases[] = {
      {"main TOC", [] { return AHGotoMainTOC(kAHTOCTypeUser); }, url("Guide/index.html")},
      {"page with anchor", [] { return AHGotoPage(nullptr, CFSTR("a.html"), CFSTR("top")); }, url("Guide/a.html#top")},
      {"named book, null path", [] { return AHGotoPage(CFSTR("Other"), nullptr, nullptr); }, url("Other/index.html")},
      {"page needing escapes", [] { return AHGotoPage(CFSTR("Guide"), CFSTR("z page.html"), CFSTR("a b")); },
       url("Guide/z%20page.html#a%20b")},
      {"anchor by id", [] { return AHLookupAnchor(nullptr, CFSTR("colors")); }, url("Guide/topics/b.html#colors")},
      {"anchor by name", [] { return AHLookupAnchor(CFSTR("Guide"), CFSTR("shapes")); }, url("Guide/topics/b.html#shapes")},
      {"search ignores case and tags", [] { return AHSearch(nullptr, CFSTR("hello WORLD & MORE")); }, url("Guide/a.html")},
      {"search folds non-ASCII case", [] { return AHSearch(CFSTR("Guide"), CFSTR("caf\u00E9 caf\u00E9")); },
       url("Guide/z%20page.html")},
  };
  // Each successful call appends one line, so count rises by one per case. The case then waits for
  // its own line and compares the last one; spaces in the page and anchor become %20.
  std::size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.call(), noErr);
    std::vector<std::string> lines = opened(++count);
    ASSERT_EQ(lines.size(), count);
    EXPECT_EQ(lines.back(), c.expected);
  }
}

TEST_F(HelpTest, FailuresAnswerTheirCodesAndOpenNothing) {
  ASSERT_EQ(registerBundle("App"), noErr);
  struct Case {
    const char* what;
    std::function<OSStatus()> call;
    OSStatus expected;
  } cases[] = {
      {"developer TOC", [] { return AHGotoMainTOC(kAHTOCTypeDeveloper); }, kAHNoHelpBookErr},
      {"unknown TOC type", [] { return AHGotoMainTOC(5); }, paramErr},
      {"unknown book", [] { return AHGotoPage(CFSTR("Nope"), nullptr, nullptr); }, kAHNoHelpBookErr},
      {"folder without index", [] { return AHGotoPage(CFSTR("NotABook"), nullptr, nullptr); }, kAHNoHelpBookErr},
      {"missing page", [] { return AHGotoPage(nullptr, CFSTR("missing.html"), nullptr); }, kAHPageNotFoundErr},
      {"page outside the book", [] { return AHGotoPage(nullptr, CFSTR("../Other/index.html"), nullptr); }, paramErr},
      {"absolute page", [] { return AHGotoPage(nullptr, CFSTR("/etc/passwd"), nullptr); }, paramErr},
      {"missing anchor", [] { return AHLookupAnchor(nullptr, CFSTR("nowhere")); }, kAHPageNotFoundErr},
      {"attribute lookalike", [] { return AHLookupAnchor(nullptr, CFSTR("hidden")); }, kAHPageNotFoundErr},
      {"null anchor", [] { return AHLookupAnchor(nullptr, nullptr); }, paramErr},
      {"no match", [] { return AHSearch(nullptr, CFSTR("zebra")); }, kAHPageNotFoundErr},
      {"tag names are not text", [] { return AHSearch(nullptr, CFSTR("body")); }, kAHPageNotFoundErr},
      {"null query", [] { return AHSearch(nullptr, nullptr); }, paramErr},
  };
  // All failing calls run before the record is read, so the single later success being the first
  // line proves that none of them opened a page.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // Nothing was opened: one call that does open shows up first in the record.
  ASSERT_EQ(AHGotoMainTOC(kAHTOCTypeUser), noErr);
  std::vector<std::string> lines = opened(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], url("Guide/index.html"));
}

TEST_F(HelpTest, ALocalizedBookComesBeforeTheOneAtTheTop) {
  // LANG is set before registration, and with ja the ja.lproj copy of Guide is opened instead of
  // the one directly under Resources.
  env.set("LANG", "ja_JP.UTF-8");
  ASSERT_EQ(registerBundle("App"), noErr);
  ASSERT_EQ(AHGotoMainTOC(kAHTOCTypeUser), noErr);
  std::vector<std::string> lines = opened(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], url("ja.lproj/Guide/index.html"));
}

TEST_F(HelpTest, AMissingBrowserLauncherIsAnError) {
  ASSERT_EQ(registerBundle("App"), noErr);
  // PATH now names only the empty folder, so no xdg-open can be found and the call answers
  // kAHInternalErr instead of noErr.
  env.set("PATH", (temp.path() + "/empty-bin").c_str());
  EXPECT_EQ(AHGotoMainTOC(kAHTOCTypeUser), kAHInternalErr);
}

}  // namespace
