// The paths the benchmarks check: a short clean one, one holding every
// protected character, and one made of marks; as text, and as real files.
#pragma once

#include <string>
#include <vector>

#include <unicode/uniset.h>

namespace quelba::bench {

// The most bytes a Linux path may have (PATH_MAX less its terminator).
inline constexpr std::size_t kLongPathBytes = 4095;
// A name in a folder is at most this many bytes.
inline constexpr std::size_t kNameBytes = 255;

// A 60-character ASCII path: nothing to mark.
std::string asciiPath60();

// Every character of `set`, in order, in groups parted by "/" so that the
// path comes to `bytes` bytes (or just under).
std::string pathOfEveryCharacter(const icu::UnicodeSet& set, std::size_t bytes = kLongPathBytes);

// `bytes` bytes (or just under) of fullwidth Latin letters (U+FF21..U+FF3A,
// U+FF41..U+FF5A), every one a mark.
std::string fullwidthLetters(std::size_t bytes);

// A folder of its own under /tmp, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

  // Creates the folders of `names` but the last inside one another, the last
  // as an empty file; answers its path. Empty when the file system refused.
  std::string createNested(const std::vector<std::string>& names) const;
  // The names that, nested under this folder, make a path of `bytes` bytes (or
  // just under) of fullwidth letters, each name as long as a name may be.
  std::vector<std::string> fullwidthNames(std::size_t bytes) const;

 private:
  std::string path_;
};

}  // namespace quelba::bench
