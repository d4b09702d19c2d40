// The protected character class is exactly Unicode's Full_Composition_Exclusion
// set, and its text has the fixed shape the regular-expression module gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "app/unicode_normalize.h"

namespace {

// Expands the class text, minus its first and last characters, into code points: each \x{...} item
// of four or five hex digits counts once, and a range \x{00C0}-\x{00C2} adds 0xC0, 0xC1 and 0xC2.
// Unmatched text between items is passed over.
std::set<std::uint32_t> codePointsOfClass(const std::string& text) {
  std::set<std::uint32_t> result;
  const std::regex item(R"(\\x\{([0-9A-F]{4,5})\}(?:-\\x\{([0-9A-F]{4,5})\})?)");
  for (auto it = std::sregex_iterator(text.begin() + 1, text.end() - 1, item); it != std::sregex_iterator(); ++it) {
    const std::uint32_t first = std::stoul((*it)[1], nullptr, 16);
    const std::uint32_t last = (*it)[2].matched ? std::stoul((*it)[2], nullptr, 16) : first;
    for (std::uint32_t c = first; c <= last; ++c) result.insert(c);
  }
  return result;
}

std::set<std::uint32_t> fullCompositionExclusion() {
  std::set<std::uint32_t> result;
  std::ifstream in("/usr/share/unicode/DerivedNormalizationProps.txt");
  std::string line;
  const std::regex entry(R"(^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*Full_Composition_Exclusion\b)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (!std::regex_search(line, m, entry)) continue;
    const std::uint32_t first = std::stoul(m[1], nullptr, 16);
    const std::uint32_t last = m[2].matched ? std::stoul(m[2], nullptr, 16) : first;
    for (std::uint32_t c = first; c <= last; ++c) result.insert(c);
  }
  return result;
}

TEST(ProtectedClass, IsExactlyFullCompositionExclusion) {
  const std::set<std::uint32_t> expected = fullCompositionExclusion();
  // An empty or short set, as an unreadable file would give, stops the test here instead of
  // failing the comparison below.
  ASSERT_EQ(expected.size(), 1120u) << "unicode-data's DerivedNormalizationProps.txt is missing";
  const std::set<std::uint32_t> actual = codePointsOfClass(UnicodeNormalize::kProtectedClass);
  EXPECT_EQ(actual, expected);
  // Counts the members above 0xFFFF, which are the ones written with five hex digits.
  EXPECT_EQ(std::count_if(actual.begin(), actual.end(), [](std::uint32_t c) { return c > 0xFFFF; }), 555);
}

TEST(ProtectedClass, HasItsFixedShape) {
  const std::string text = UnicodeNormalize::kProtectedClass;
  EXPECT_EQ(text.size(), 796u);
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.back(), ']');
  EXPECT_EQ(std::strlen(UnicodeNormalize::kPlaceholder), 21u);
}

}  // namespace
