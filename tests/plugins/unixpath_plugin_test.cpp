// libZQVUnixpath in the real host: folderitem.UnixpathZQV on paths that are
// bytes, not necessarily text.
#include <gtest/gtest.h>

#include <string>

#include "outside_plugins.h"
#include "runtime/folder_item.h"

namespace {

using plugin_tests::CallEntry;
using qx::String;

constexpr const char* kUnixpath = "folderitem.UnixpathZQV as string";
// These three bytes stand for one replacement in each expected path.
const std::string kReplacement = "\xEF\xBF\xBD";

class UnixpathPlugin : public testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_tests::LoadOutsidePlugins(); }

  // The FolderItem is built from raw native bytes. String::adopt takes the reference that the
  // entry returns.
  static String Unixpath(const std::string& nativePath) {
    auto item = qx::make<qx::FolderItem>(nativePath);
    return String::adopt(CallEntry<VELTstringStruct*>(kUnixpath, item->abi()));
  }
};

TEST_F(UnixpathPlugin, PathsComeBackAsValidUTF8) {
  struct Case {
    const char* name;
    std::string path;
    std::string expected;
  };
  // The plug-in repairs only ill-formed UTF-8. Newlines, escape sequences and DEL pass through
  // unchanged. A cut-off sequence such as "\xe3\x81" becomes a single replacement.
  const Case cases[] = {
      {"plain", "/tmp/a b/c.txt", "/tmp/a b/c.txt"},
      {"text beyond ASCII", "/tmp/\u00e9\u2126\U0001D400", "/tmp/\u00e9\u2126\U0001D400"},
      {"invalid UTF-8 name", "/tmp/caf\xe9/\xff\xfe.txt", "/tmp/caf" + kReplacement + "/" + kReplacement + kReplacement + ".txt"},
      {"cut-off sequence", "/tmp/\xe3\x81", "/tmp/" + kReplacement},
      {"newline name", "/tmp/line\nbreak", "/tmp/line\nbreak"},
      {"control characters", "/tmp/\x01\x1b[31m\x7f", "/tmp/\x01\x1b[31m\x7f"},
      {"root", "/", "/"},
  };
  for (const Case& c : cases) {
    const String path = Unixpath(c.path);
    EXPECT_EQ(std::string(path.bytes()), c.expected) << c.name;
    EXPECT_EQ(path.encoding(), qx::Encodings::UTF8) << c.name;
  }
}

TEST_F(UnixpathPlugin, A64KilobytePathComesBackWhole) {
  std::string path;
  while (path.size() < 64 * 1024) path += "/\u00e9l\u00e9ment-\xff";
  const String result = Unixpath(path);
  std::string expected;
  while (expected.size() < result.bytes().size()) expected += "/\u00e9l\u00e9ment-" + kReplacement;
  EXPECT_EQ(std::string(result.bytes()), expected);
  EXPECT_GE(result.bytes().size(), 64u * 1024);
}

TEST_F(UnixpathPlugin, NilFolderItemGivesNil) {
  // A nil folder item yields a nil string rather than raising.
  EXPECT_TRUE(String::adopt(CallEntry<VELTstringStruct*>(kUnixpath, static_cast<VELTobjectStruct*>(nullptr))).isNil());
}

}  // namespace
