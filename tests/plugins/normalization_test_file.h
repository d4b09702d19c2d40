// Unicode's normalization conformance file (NormalizationTest.txt), read from
// the compressed copy that the unicode-data package installs.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace plugin_tests {

inline constexpr const char* kNormalizationTestPath = "/usr/share/unicode/NormalizationTest.txt.bz2";

// One test line: the five columns c1..c5 as UTF-8 text.
struct NormalizationTestLine {
  int lineNumber;
  std::array<std::string, 5> columns;
};

// Every test line of the file; throws std::runtime_error when it cannot be read.
std::vector<NormalizationTestLine> ReadNormalizationTest(const std::string& path = kNormalizationTestPath);

}  // namespace plugin_tests
