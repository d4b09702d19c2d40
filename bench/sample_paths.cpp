#include "sample_paths.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unicode/unistr.h>
#include <unicode/usetiter.h>

namespace quelba::bench {

namespace {

std::string utf8Of(UChar32 c) {
  std::string out;
  icu::UnicodeString(c).toUTF8String(out);
  return out;
}

// The 52 fullwidth letters, each three bytes of UTF-8.
const std::vector<std::string>& fullwidthAlphabet() {
  static const std::vector<std::string> letters = [] {
    std::vector<std::string> out;
    for (UChar32 c = 0xFF21; c <= 0xFF3A; ++c) out.push_back(utf8Of(c));
    for (UChar32 c = 0xFF41; c <= 0xFF5A; ++c) out.push_back(utf8Of(c));
    return out;
  }();
  return letters;
}

}  // namespace

std::string asciiPath60() { return "/home/quelba/Documents/Reports/2024/quarterly-summary-v2.txt"; }

std::string pathOfEveryCharacter(const icu::UnicodeSet& set, std::size_t bytes) {
  std::vector<std::string> characters;
  std::size_t characterBytes = 0;
  for (icu::UnicodeSetIterator it(set); it.next();) {
    if (it.isString()) continue;
    characters.push_back(utf8Of(it.getCodepoint()));
    characterBytes += characters.back().size();
  }
  // One "/" before each group; as many groups as the bytes left allow.
  const std::size_t groups = bytes > characterBytes ? bytes - characterBytes : 1;
  const std::size_t groupSize = (characters.size() + groups - 1) / groups;
  std::string out;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i % groupSize == 0) out += '/';
    out += characters[i];
  }
  return out;
}

std::string fullwidthLetters(std::size_t bytes) {
  const auto& letters = fullwidthAlphabet();
  std::string out;
  for (std::size_t i = 0; out.size() + letters[i % letters.size()].size() <= bytes; ++i) {
    out += letters[i % letters.size()];
  }
  return out;
}

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/quelba-bench-XXXXXX";
  if (const char* made = ::mkdtemp(pattern)) path_ = made;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::createNested(const std::vector<std::string>& names) const {
  if (path_.empty() || names.empty()) return {};
  std::string path = path_;
  for (std::size_t i = 0; i < names.size(); ++i) {
    path += "/" + names[i];
    if (i + 1 < names.size()) {
      if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    } else {
      const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
      if (fd < 0) return {};
      ::close(fd);
    }
  }
  return path;
}

std::vector<std::string> ScratchFolder::fullwidthNames(std::size_t bytes) const {
  std::vector<std::string> names;
  std::size_t used = path_.size();
  // Each name costs its "/" and at least one letter of three bytes.
  while (used + 1 + 3 <= bytes) {
    const std::size_t nameBytes = std::min(kNameBytes, bytes - used - 1);
    names.push_back(fullwidthLetters(nameBytes));
    used += 1 + names.back().size();
  }
  return names;
}

}  // namespace quelba::bench
