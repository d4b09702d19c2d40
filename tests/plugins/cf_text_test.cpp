// The CF plug-in's text work on CoreFoundation strings.
#include "cf_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zqv_cfstring;

// The cases are empty text, an embedded zero (13 bytes in all), characters both inside and outside
// the Basic Multilingual Plane, and control characters; each must come back byte for byte.
TEST(CFText, UTF8RoundTripKeepsEveryByte) {
  const std::string cases[] = {
      "", "plain", std::string("embedded\0zero", 13), "\u00e9\u3042\U0001D400\U0002F800", "\n\t\x01",
  };
  for (const std::string& text : cases) {
    auto string = CreateStringFromUTF8(text);
    ASSERT_TRUE(string);
    EXPECT_TRUE(IsString(string.get()));
    EXPECT_EQ(UTF8BytesOf(string.get()), text);
  }
}

TEST(CFText, InvalidUTF8MakesNoString) {
  // Each of these byte strings is malformed UTF-8 and must give no string rather than a replaced
  // one.
  for (const std::string bytes : {"\xff", "a\xc3", "\xed\xa0\x80"}) EXPECT_FALSE(CreateStringFromUTF8(bytes));
}

TEST(CFText, NormalizedCopyInEachFormLeavesTheOriginal) {
  struct Case {
    std::int32_t form;
    const char* text;
    const char* expected;
  };
  // The cases show the form numbers: 0 decomposes, 1 also folds compatibility characters, 2
  // composes, 3 composes and folds.
  const Case cases[] = {
      {0, "\u00e9", "e\u0301"},
      {1, "\ufb01", "fi"},
      {2, "e\u0301\u2126", "\u00e9\u03a9"},
      {3, "\U0001D400\uff21", "AA"},
      {3, "\u212a", "K"},
  };
  for (const Case& c : cases) {
    auto original = CreateStringFromUTF8(c.text);
    auto normalized = CreateNormalizedCopy(original.get(), c.form);
    EXPECT_EQ(UTF8BytesOf(normalized.get()), c.expected) << "form " << c.form;
    // The original must be unchanged, showing the result is a copy.
    EXPECT_EQ(UTF8BytesOf(original.get()), c.text);
  }
  // Only 0 to 3 are forms; values on either side are rejected.
  for (std::int32_t form : {-1, 4, 100}) EXPECT_FALSE(IsNormalizationForm(form));
  for (std::int32_t form : {0, 1, 2, 3}) EXPECT_TRUE(IsNormalizationForm(form));
}

}  // namespace
