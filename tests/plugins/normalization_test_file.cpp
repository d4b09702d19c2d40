/*
 * Decompresses a bzip2 conformance file into memory and parses each data line into five UTF-8
 * strings. ReadNormalizationTest drives the work: Decompress returns the whole text, and each of
 * the first five semicolon-separated fields of a line is turned into bytes by CodePointsToUTF8.
 * Empty lines and lines starting with '#' or '@' are skipped. Any failure to open, decompress or
 * parse throws std::runtime_error naming the path or the line number.
 */
#include "normalization_test_file.h"

#include <bzlib.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <unicode/utf8.h>

namespace plugin_tests {
namespace {

std::string Decompress(const std::string& path) {
  // The fclose deleter closes the file on every exit, including the throws that follow once it is
  // open.
  std::unique_ptr<FILE, int (*)(FILE*)> file{std::fopen(path.c_str(), "rb"), &std::fclose};
  if (!file) throw std::runtime_error("cannot open " + path);
  int error = BZ_OK;
  BZFILE* bz = BZ2_bzReadOpen(&error, file.get(), 0, 0, nullptr, 0);
  if (error != BZ_OK) throw std::runtime_error("not a bzip2 file: " + path);
  std::string text;
  char buffer[1 << 16];
  // BZ_STREAM_END ends the loop after its last chunk is appended. Any other error code ends it
  // with nothing appended and reaches the throw below.
  while (error == BZ_OK) {
    const int read = BZ2_bzRead(&error, bz, buffer, sizeof buffer);
    if (error == BZ_OK || error == BZ_STREAM_END) text.append(buffer, static_cast<std::size_t>(read));
  }
  // The stream is closed before the error check, so it is released even when the data is corrupt.
  BZ2_bzReadClose(nullptr, bz);
  if (error != BZ_STREAM_END) throw std::runtime_error("corrupt bzip2 data: " + path);
  return text;
}

// "0044 0307" to UTF-8.
std::string CodePointsToUTF8(const std::string& column) {
  std::istringstream hex(column);
  std::string result;
  std::string word;
  while (hex >> word) {
    // Each word is parsed as base 16. For example, "0044 0307" gives 0x44, which is one byte, and
    // then 0x307, which is the two bytes 0xCC 0x87. U8_APPEND sets failed for a value it cannot
    // encode.
    const UChar32 codePoint = static_cast<UChar32>(std::stoul(word, nullptr, 16));
    char bytes[4];
    std::int32_t length = 0;
    UBool failed = false;
    U8_APPEND(bytes, length, 4, codePoint, failed);
    if (failed) throw std::runtime_error("bad code point " + word);
    result.append(bytes, static_cast<std::size_t>(length));
  }
  return result;
}

}  // namespace

std::vector<NormalizationTestLine> ReadNormalizationTest(const std::string& path) {
  const std::string text = Decompress(path);
  std::vector<NormalizationTestLine> lines;
  std::istringstream input(text);
  std::string line;
  int lineNumber = 0;
  // Every physical line is counted, skipped ones included, so lineNumber matches the line's
  // position in the file.
  while (std::getline(input, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    NormalizationTestLine entry{lineNumber, {}};
    std::size_t position = 0;
    // Five ';' are required. Anything after the fifth is ignored, and fewer than five throws
    // "short line".
    for (std::string& column : entry.columns) {
      const std::size_t end = line.find(';', position);
      if (end == std::string::npos) throw std::runtime_error("short line " + std::to_string(lineNumber));
      column = CodePointsToUTF8(line.substr(position, end - position));
      position = end + 1;
    }
    lines.push_back(std::move(entry));
  }
  return lines;
}

}  // namespace plugin_tests
