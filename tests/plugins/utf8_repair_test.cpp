// Paths as bytes to valid UTF-8 text.
#include "utf8_repair.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zqv_unixpath::RepairUTF8;

const std::string kReplacement = "\xEF\xBF\xBD";

// The number of replacements varies with the input. The cut-off but well-begun "\xe3\x81" gives
// one. Bytes that can never begin or continue the sequence give one each: two for the overlong
// "\xc0\xaf", three for the surrogate, and four above U+10FFFF. An existing replacement character
// stays as it is.
TEST(RepairUTF8, ReplacesEachIllFormedSequenceAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"ascii", "/tmp/a.txt", "/tmp/a.txt"},
      {"valid multibyte", "/tmp/\u00e9\u3042\U0001D400", "/tmp/\u00e9\u3042\U0001D400"},
      {"newline and controls kept", "/tmp/a\nb\tc\x01\x7f", "/tmp/a\nb\tc\x01\x7f"},
      {"lone continuation byte", "/a\x80z", "/a" + kReplacement + "z"},
      {"latin-1 byte", "caf\xe9", "caf" + kReplacement},
      {"truncated three-byte sequence is one replacement", "\xe3\x81/", kReplacement + "/"},
      {"two bad bytes are two replacements", "\xff\xfe", kReplacement + kReplacement},
      {"overlong encoding", "\xc0\xaf", kReplacement + kReplacement},
      {"encoded surrogate", "\xed\xa0\x80", kReplacement + kReplacement + kReplacement},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
      {"bad byte at the very end", "abc\xc3", "abc" + kReplacement},
      {"real U+FFFD kept", "a" + kReplacement, "a" + kReplacement},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RepairUTF8(c.bytes), c.expected) << c.name;
}

TEST(RepairUTF8, LongPathComesBackWhole) {
  std::string path;
  while (path.size() < 64 * 1024) path += "/\u00e9\xff" "abcdefgh";
  const std::string repaired = RepairUTF8(path);
  std::string expected;
  while (expected.size() < repaired.size()) expected += "/\u00e9" + kReplacement + "abcdefgh";
  EXPECT_EQ(repaired, expected);
}

}  // namespace
