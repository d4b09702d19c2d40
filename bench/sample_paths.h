// The paths the benchmarks check: a short clean one, ones of protected
// characters (each of them, or one repeated), and ones made of marks; each as
// long as a Linux path may be (4 KB) and sixteen times that (64 KB); as text,
// and as real files.
#pragma once

#include <string>
#include <vector>

#include <unicode/uniset.h>

namespace quelba::bench {

// The most bytes a Linux path may have (PATH_MAX less its terminator).
inline constexpr std::size_t kLongPathBytes = 4095;
// A long name from a uri-list: 64 KB less one byte, sixteen long paths and more.
inline constexpr std::size_t kHugePathBytes = 65535;
// A name in a folder is at most this many bytes.
inline constexpr std::size_t kNameBytes = 255;

// A 60-character ASCII path: nothing to mark.
std::string asciiPath60();

// The characters of `set` (no strings), in order, each as UTF-8.
std::vector<std::string> charactersOf(const icu::UnicodeSet& set);

// Every character of `set`, in order, in groups parted by "/" so that the
// path comes to `bytes` bytes (or just under).
std::string pathOfEveryCharacter(const icu::UnicodeSet& set, std::size_t bytes = kLongPathBytes);

// `text` again and again, as many whole times as fit in `bytes` bytes.
std::string repeated(const std::string& text, std::size_t bytes);

// `characters` in turn (from the first again after the last) for as long as
// the next fits in `bytes` bytes.
std::string charactersInTurn(const std::vector<std::string>& characters, std::size_t bytes);

// The 52 fullwidth Latin letters (U+FF21..U+FF3A, U+FF41..U+FF5A), every one
// a mark, each three bytes of UTF-8.
const std::vector<std::string>& fullwidthAlphabet();

// `bytes` bytes (or just under) of fullwidth letters.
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
  // as an empty file; answers its path, which may be longer than a path the
  // system takes whole. Empty when the file system refused.
  std::string createNested(const std::vector<std::string>& names) const;
  // The names that, nested under this folder, make a path of `bytes` bytes (or
  // just under) of `characters` in turn, each name as long as a name may be.
  std::vector<std::string> namesOf(const std::vector<std::string>& characters, std::size_t bytes) const;

 private:
  std::string path_;
};

}  // namespace quelba::bench
