/*
 * Builds the sample paths as UTF-8 text, either from the code points of an ICU set or from
 * characters repeated in turn, and as real files under a private folder. ScratchFolder makes that
 * folder with mkdtemp and removes it in its destructor. namesOf cuts a byte budget, counting the
 * folder's own path, into names of at most kNameBytes. createNested then makes those names one
 * inside another with the *at calls, so no single system call ever sees the whole path.
 */
#include "sample_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <unicode/unistr.h>
#include <unicode/usetiter.h>

namespace quelba::bench {

namespace {

std::string utf8Of(UChar32 c) {
  std::string out;
  icu::UnicodeString(c).toUTF8String(out);
  return out;
}

// Removes `name` in `folder` and everything in it, each by its name
// relative to its own folder (the whole path may exceed PATH_MAX).
void removeTree(int folder, const std::string& name) {
  // O_NOFOLLOW makes opening a symlink fail, so a link is unlinked as a file and its target is
  // left alone.
  const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner >= 0) {
    if (DIR* entries = ::fdopendir(inner)) {
      std::vector<std::string> children;
      while (const dirent* entry = ::readdir(entries)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..") children.push_back(child);
      }
      // The names are all read first and removed only after readdir is done, so the directory is
      // not changed while its stream is being read.
      for (const std::string& child : children) removeTree(::dirfd(entries), child);
      ::closedir(entries);  // closes `inner` too
    } else {
      ::close(inner);
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  } else {
    ::unlinkat(folder, name.c_str(), 0);
  }
}

}  // namespace

std::string asciiPath60() { return "/home/quelba/Documents/Reports/2024/quarterly-summary-v2.txt"; }

std::vector<std::string> charactersOf(const icu::UnicodeSet& set) {
  std::vector<std::string> characters;
  for (icu::UnicodeSetIterator it(set); it.next();) {
    if (!it.isString()) characters.push_back(utf8Of(it.getCodepoint()));
  }
  return characters;
}

std::string pathOfEveryCharacter(const icu::UnicodeSet& set, std::size_t bytes) {
  const std::vector<std::string> characters = charactersOf(set);
  std::size_t characterBytes = 0;
  for (const std::string& character : characters) characterBytes += character.size();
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

std::string repeated(const std::string& text, std::size_t bytes) {
  std::string out;
  while (!text.empty() && out.size() + text.size() <= bytes) out += text;
  return out;
}

std::string charactersInTurn(const std::vector<std::string>& characters, std::size_t bytes) {
  std::string out;
  // The loop stops at the first character that would overflow. For example, 3-byte letters and 10
  // bytes give 3 letters, which is 9 bytes.
  for (std::size_t i = 0; !characters.empty() && out.size() + characters[i].size() <= bytes;
       i = (i + 1) % characters.size()) {
    out += characters[i];
  }
  return out;
}

const std::vector<std::string>& fullwidthAlphabet() {
  // The list is built once, on the first call: 26 capital letters, then 26 small ones.
  static const std::vector<std::string> letters = [] {
    std::vector<std::string> out;
    for (UChar32 c = 0xFF21; c <= 0xFF3A; ++c) out.push_back(utf8Of(c));
    for (UChar32 c = 0xFF41; c <= 0xFF5A; ++c) out.push_back(utf8Of(c));
    return out;
  }();
  return letters;
}

std::string fullwidthLetters(std::size_t bytes) { return charactersInTurn(fullwidthAlphabet(), bytes); }

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/quelba-bench-XXXXXX";
  // If mkdtemp fails, path_ stays empty and every other member then does nothing.
  if (const char* made = ::mkdtemp(pattern)) path_ = made;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  const int parent = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  // The leading "/" is dropped so that the path is taken relative to the root descriptor.
  removeTree(parent, path_.substr(1));
  ::close(parent);
}

std::string ScratchFolder::createNested(const std::vector<std::string>& names) const {
  if (path_.empty() || names.empty()) return {};
  // Each folder is made and entered by its name alone, relative to the one
  // before, so that the whole path may be longer than PATH_MAX.
  int folder = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = path_;
  for (std::size_t i = 0; folder >= 0 && i < names.size(); ++i) {
    const char* name = names[i].c_str();
    path += "/" + names[i];
    int next = -1;
    if (i + 1 < names.size()) {
      // EEXIST is accepted, so a nested set of folders that already exists is reused.
      if (::mkdirat(folder, name, 0700) == 0 || errno == EEXIST) {
        next = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      }
    } else {
      const int file = ::openat(folder, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (file >= 0) {
        ::close(file);
        ::close(folder);
        return path;
      }
    }
    ::close(folder);
    // Any failure leaves next at -1, which ends the loop, and the function answers empty.
    folder = next;
  }
  if (folder >= 0) ::close(folder);
  return {};
}

std::vector<std::string> ScratchFolder::namesOf(const std::vector<std::string>& characters, std::size_t bytes) const {
  std::vector<std::string> names;
  // Counting starts from the scratch folder's own path, and `next` carries on across names, so the
  // characters keep their turn from one name to the next.
  std::size_t used = path_.size();
  std::size_t next = 0;  // the character whose turn it is
  while (!characters.empty()) {
    // Each name costs its "/" and at least one character.
    if (used + 1 + characters[next].size() > bytes) break;
    std::string name;
    // Example: with a 24-byte folder path and 4095 bytes, the first name may take min(255, 4070) =
    // 255 bytes, which is 85 three-byte letters.
    const std::size_t nameBytes = std::min(kNameBytes, bytes - used - 1);
    while (name.size() + characters[next].size() <= nameBytes) {
      name += characters[next];
      next = (next + 1) % characters.size();
    }
    used += 1 + name.size();
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace quelba::bench
