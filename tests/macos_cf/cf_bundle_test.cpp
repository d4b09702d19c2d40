// Bundles, resources and localized strings on a temporary bundle folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "macos/cf_bundle.h"
#include "macos/cf_ref.h"
#include "macos/testing.h"
#include "temp_folder.h"

using macos::CFRef;

namespace {

// Encodes each UTF-16 unit low byte first, after the byte-order mark FF FE; for example, u"A"
// becomes FF FE 41 00. Units are copied one by one, so a lone surrogate passes through unchanged.
std::string utf16le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Binary mode writes the bytes without any translation.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A Japanese caption cut by bytes that UTF-8 never holds.
constexpr const char* kNotUtf8 = "\"Localized.kFile\" = \"\xE3\x83\x95\xFF\xFE\";\n";

std::string pathOf(CFURLRef url) {
  UInt8 buffer[4096];
  if (!CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer)) return "<none>";
  return reinterpret_cast<char*>(buffer);
}

// Converts to UTF-8 for comparison, marking null and unconvertible strings with text that no
// expected value uses.
std::string utf8(CFStringRef s) {
  if (s == nullptr) return "<null>";
  char buffer[1024];
  return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<unconvertible>";
}

CFRef<CFStringRef> cf(const char* text) {
  return CFRef<CFStringRef>(text == nullptr ? nullptr : CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
}

// Each test points the main bundle at a temporary folder whose Resources hold en, ja and Base
// localizations. The en strings file exercises comments, escapes and a key without a value, the ja
// one is UTF-16 with a byte-order mark, ja also has a Menu table, and picture.png exists both in
// en.lproj and at the top. All locale variables are cleared, so each test chooses the language
// itself.
class BundleTest : public testing::Test {
 protected:
  void SetUp() override {
    temp.write("Resources/en.lproj/Localizable.strings",
               "/* Menu captions */\n"
               "\"Localized.kFile\" = \"File\";\n"
               "// \"Localized.kHelp\" = \"commented out\";\n"
               "\"Localized.kHelp\" = \"Help\";\n"
               "\"OnlyEnglish\" = \"English only\";\n"
               "\"Escapes\" = \"say \\\"hi\\\"\\n\\tcaf\\U00E9 \\\\\";\n"
               "\"Bare\";\n");
    temp.write("Resources/ja.lproj/Localizable.strings",
               utf16le(u"\"Localized.kFile\" = \"\u30D5\u30A1\u30A4\u30EB\";\n\"Localized.kHelp\" = \"\u30D8\u30EB\u30D7\";\n"));
    temp.write("Resources/ja.lproj/Menu.strings", "\"Localized.kFileClose\" = \"\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B\";\n");
    temp.write("Resources/Base.lproj/Localizable.strings", "\"BaseOnly\" = \"from Base\";\n");
    temp.write("Resources/en.lproj/picture.png", "en");
    temp.write("Resources/picture.png", "top");
    temp.write("Resources/data.txt", "data");
    temp.write("Resources/sub/inner.txt", "inner");
    temp.write("Resources/secret.txt", "secret");
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) env.set(name, nullptr);
    CFBundleSetMainBundlePathForTesting(temp.path().c_str());
  }
  // Resets the main bundle path so that later tests do not resolve against this test's folder.
  void TearDown() override { CFBundleSetMainBundlePathForTesting(nullptr); }

  TempFolder temp;
  ScopedEnvironment env;
};

TEST_F(BundleTest, TheMainBundleIsTheFolderWithItsResources) {
  CFBundleRef bundle = CFBundleGetMainBundle();
  ASSERT_NE(bundle, nullptr);
  // A second call returns the same bundle pointer.
  EXPECT_EQ(CFBundleGetMainBundle(), bundle);
  CFRef<CFURLRef> folder(CFBundleCopyBundleURL(bundle));
  CFRef<CFURLRef> resources(CFBundleCopyResourcesDirectoryURL(bundle));
  EXPECT_EQ(pathOf(folder.get()), temp.path());
  EXPECT_EQ(pathOf(resources.get()), temp.path() + "/Resources");
  // A retain count of 1 means the Copy call handed back a reference owned by the caller alone,
  // which CFRef releases.
  EXPECT_EQ(CFGetRetainCount(folder.get()), 1);
  FSRef ref;
  EXPECT_TRUE(CFURLGetFSRef(resources.get(), &ref));
}

TEST_F(BundleTest, AFolderWithoutResourcesIsNoBundle) {
  TempFolder plain;
  // A folder without Resources gives no main bundle, and null bundles are answered with null.
  CFBundleSetMainBundlePathForTesting(plain.path().c_str());
  EXPECT_EQ(CFBundleGetMainBundle(), nullptr);
  EXPECT_EQ(CFBundleCopyBundleURL(nullptr), nullptr);
  EXPECT_EQ(CFBundleCopyLocalizedString(nullptr, CFSTR("k"), nullptr, nullptr), nullptr);
}

TEST_F(BundleTest, LocalizedStringsFollowTheUserLanguages) {
  struct Case {
    const char* variable;
    const char* setting;
    const char* key;
    const char* value;
    const char* table;
    const char* expected;
  } cases[] = {
      {"LANG", "ja_JP.UTF-8", "Localized.kFile", nullptr, nullptr, "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"},
      {"LC_ALL", "ja_JP", "Localized.kHelp", nullptr, nullptr, "\xE3\x83\x98\xE3\x83\xAB\xE3\x83\x97"},
      {"LANGUAGE", "fr:ja", "Localized.kFile", nullptr, nullptr, "File"},  // ignored: the locale is C
      {"LANG", "C", "Localized.kFile", nullptr, nullptr, "File"},
      {"LANG", "ja_JP.UTF-8", "OnlyEnglish", nullptr, nullptr, "English only"},  // falls back to en
      {"LANG", "de_DE", "BaseOnly", nullptr, nullptr, "from Base"},
      {"LANG", "en_US", "Localized.kHelp", nullptr, nullptr, "Help"},  // not the commented-out line
      {"LANG", "en_US", "Escapes", nullptr, nullptr, "say \"hi\"\n\tcaf\xC3\xA9 \\"},
      {"LANG", "en_US", "Bare", nullptr, nullptr, "Bare"},
      {"LANG", "en_US", "Missing", "Default", nullptr, "Default"},
      {"LANG", "en_US", "Missing", "", nullptr, "Missing"},
      {"LANG", "en_US", "Missing", nullptr, nullptr, "Missing"},
      {"LANG", "ja_JP.UTF-8", "Localized.kFileClose", nullptr, "Menu", "\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B"},
      {"LANG", "ja_JP.UTF-8", "Localized.kFile", nullptr, "Menu", "Localized.kFile"},
      {"LANG", "en_US", "Localized.kFile", nullptr, "../Resources/en.lproj/Localizable", "Localized.kFile"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment scoped;
    scoped.set(c.variable, c.setting);
    // A missing key gives the supplied value, or the key itself when the value is null or empty. A
    // table name chooses another .strings file, and a table name that climbs out with ../ finds
    // nothing and gives the key.
    CFRef<CFStringRef> text(CFBundleCopyLocalizedString(CFBundleGetMainBundle(), cf(c.key).get(), cf(c.value).get(),
                                                        cf(c.table).get()));
    EXPECT_EQ(utf8(text.get()), c.expected) << c.variable << "=" << c.setting << " key " << c.key;
    // Each result is a new string whose one reference belongs to the caller.
    EXPECT_EQ(CFGetRetainCount(text.get()), 1);
  }
}

// A strings file that is not a plain file of sane size is skipped with one
// line on standard error and never read: a FIFO would block the open for
// ever, /dev/zero would be read until memory runs out. One that is not valid
// in its encoding is skipped with one line too. Lookups then fall back to the
// next language.
TEST_F(BundleTest, OnlyValidRegularStringsFilesOfSaneSizeAreRead) {
  // The size limit in bytes. padded builds files of exactly kLimit and kLimit+1 bytes, to test
  // both sides of it.
  constexpr std::size_t kLimit = 1024 * 1024;
  const std::string japanese = "\"Localized.kFile\" = \"\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\";\n";
  auto padded = [&](std::size_t size) {  // the entry, then a comment up to `size` bytes
    std::string text = japanese + "/*";
    text.append(size - text.size() - 2, ' ');
    return text + "*/";
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* expected;
    int reportLines;
  } cases[] = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "File", 1},
      {"link to /dev/zero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, "File",
       1},
      {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "File", 1},
      {"one byte too large", [&](const std::string& path) { std::ofstream(path) << padded(kLimit + 1); }, "File", 1},
      {"a good file at the limit", [&](const std::string& path) { std::ofstream(path) << padded(kLimit); },
       "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB", 0},
      {"UTF-8 with bytes that are not UTF-8", [](const std::string& path) { writeBytes(path, kNotUtf8); }, "File", 1},
      {"UTF-16 with a lone surrogate",
       [](const std::string& path) {
         std::u16string text = u"\"Localized.kFile\" = \"\u30D5x\";\n";
         // Replaces the x with 0xD800, a high surrogate with no low one after it, so the file is
         // invalid UTF-16.
         text[text.find(u'x')] = 0xD800;
         writeBytes(path, utf16le(text));
       },
       "File", 1},
      {"UTF-16 of an odd length",
       [](const std::string& path) { writeBytes(path, utf16le(u"\"Localized.kFile\" = \"\u30D5\";\n") + "\n"); },
       "File", 1},
  };
  // LANG prefers ja, so a readable ja file gives the ja text and a skipped one falls back to the
  // en "File".
  env.set("LANG", "ja_JP.UTF-8");
  for (const Case& c : cases) {
    // A new bundle folder per case, so no file from the previous case remains.
    TempFolder bundle;
    bundle.write("Resources/en.lproj/Localizable.strings", "\"Localized.kFile\" = \"File\";\n");
    const std::string strings = bundle.makeFolder("Resources/ja.lproj") + "/Localizable.strings";
    c.make(strings);
    CFBundleSetMainBundlePathForTesting(bundle.path().c_str());
    // Stderr is captured across two lookups. A count of exactly one line then shows that a bad
    // file is reported once, not once per lookup.
    testing::internal::CaptureStderr();
    CFRef<CFStringRef> text(
        CFBundleCopyLocalizedString(CFBundleGetMainBundle(), CFSTR("Localized.kFile"), nullptr, nullptr));
    CFRef<CFStringRef> again(
        CFBundleCopyLocalizedString(CFBundleGetMainBundle(), CFSTR("Localized.kFile"), nullptr, nullptr));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(utf8(text.get()), c.expected) << c.name;
    EXPECT_EQ(utf8(again.get()), c.expected) << c.name;
    std::istringstream lines(diagnostics);
    int count = 0;
    // Every diagnostic line must name the strings file's path.
    for (std::string line; std::getline(lines, line);) {
      ++count;
      EXPECT_NE(line.find(strings), std::string::npos) << c.name << ": " << line;
    }
    EXPECT_EQ(count, c.reportLines) << c.name << ":\n" << diagnostics;
  }
}

TEST_F(BundleTest, ResourcesAreFoundLocalizedFirstAndNeverOutsideResources) {
  env.set("LANG", "en_US.UTF-8");
  struct Case {
    const char* name;
    const char* type;
    const char* folder;
    std::string expected;  // relative to the bundle; empty: not found
  } cases[] = {
      {"picture", "png", nullptr, "Resources/en.lproj/picture.png"},
      {"data", "txt", nullptr, "Resources/data.txt"},
      {"data", ".txt", nullptr, "Resources/data.txt"},
      {"data", nullptr, nullptr, "Resources/data.txt"},
      {"data.txt", nullptr, nullptr, "Resources/data.txt"},
      {"inner", "txt", "sub", "Resources/sub/inner.txt"},
      {"inner", "txt", nullptr, ""},
      {"absent", "txt", nullptr, ""},
      {"../Resources/secret", "txt", nullptr, ""},
      {"secret", "txt", "../Resources", ""},
  };
  // Resources are searched in the en localization before the top of Resources. A type with or
  // without its dot, or folded into the name, finds the same file. A subfolder is searched only
  // when named, and a name or folder using ../ finds nothing.
  for (const Case& c : cases) {
    CFRef<CFURLRef> url(
        CFBundleCopyResourceURL(CFBundleGetMainBundle(), cf(c.name).get(), cf(c.type).get(), cf(c.folder).get()));
    if (c.expected.empty()) {
      EXPECT_FALSE(url) << c.name;
    } else {
      EXPECT_EQ(pathOf(url.get()), temp.path() + "/" + c.expected) << c.name;
    }
  }
  // A null name gives null.
  EXPECT_EQ(CFBundleCopyResourceURL(CFBundleGetMainBundle(), nullptr, nullptr, nullptr), nullptr);
}

TEST_F(BundleTest, URLsKeepPathBytesThatAreNotText) {
  // The path ends in a byte that does not form text on its own.
  const std::string path = temp.path() + "/caf\xE9";
  CFRef<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                              static_cast<CFIndex>(path.size()), false));
  EXPECT_EQ(pathOf(url.get()), path);
  // Such a path cannot become a CFString, so the POSIX copy is null while the raw bytes still come
  // back intact.
  EXPECT_EQ(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle), nullptr);
  // A four-byte buffer cannot hold the path and its terminator, so the call reports failure.
  UInt8 small[4];
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(url.get(), true, small, sizeof small));

  // Created as a folder URL from "/tmp/x/"; the POSIX path comes back without the trailing slash.
  CFRef<CFURLRef> text(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>("/tmp/x/"), 7, true));
  CFRef<CFStringRef> textPath(CFURLCopyFileSystemPath(text.get(), kCFURLPOSIXPathStyle));
  EXPECT_EQ(utf8(textPath.get()), "/tmp/x");
  // Bytes containing a zero are refused, giving no URL.
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>("a\0b"), 3, false), nullptr);
}

}  // namespace
