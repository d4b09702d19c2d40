// The File Manager over POSIX paths: FSRef and FSSpec are indexes into a
// process-wide table of absolute paths, so a handle names its path for the
// life of the process however long the path is and whatever its bytes are.
#include "macos/file_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace macos {
namespace {

constexpr UInt32 kRefMagic = 0x51584652;  // 'QXFR': marks an FSRef this table made
constexpr SInt16 kSpecVolume = -20824;    // vRefNum of every FSSpec this table made

class PathTable {
 public:
  static PathTable& instance() {
    // Never destroyed: handles stay valid until the very end of the process.
    static auto* table = new PathTable;
    return *table;
  }

  UInt32 intern(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto found = ids_.find(path);
    if (found != ids_.end()) return found->second;
    paths_.push_back(path);
    auto id = static_cast<UInt32>(paths_.size());
    ids_.emplace(path, id);
    return id;
  }

  bool lookup(UInt32 id, std::string* out) {
    std::lock_guard lock(mutex_);
    if (id == 0 || id > paths_.size()) return false;
    *out = paths_[id - 1];
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
  std::unordered_map<std::string, UInt32> ids_;
};

bool isAllZero(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i)
    if (p[i] != 0) return false;
  return true;
}

void makeRef(const std::string& path, FSRef* ref) {
  std::memset(ref, 0, sizeof *ref);
  UInt32 id = PathTable::instance().intern(path);
  std::memcpy(ref->hidden, &kRefMagic, 4);
  std::memcpy(ref->hidden + 4, &id, 4);
}

// noErr and the path, nsvErr for an all-zero FSRef, paramErr for a null or foreign one.
OSErr pathOfRef(const FSRef* ref, std::string* path) {
  if (ref == nullptr) return paramErr;
  if (isAllZero(ref, sizeof *ref)) return nsvErr;
  UInt32 magic, id;
  std::memcpy(&magic, ref->hidden, 4);
  std::memcpy(&id, ref->hidden + 4, 4);
  if (magic != kRefMagic || !PathTable::instance().lookup(id, path)) return paramErr;
  return noErr;
}

std::string leafName(const std::string& path) {
  if (path == "/") return path;
  return path.substr(path.rfind('/') + 1);
}

std::string parentPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void makeSpec(const std::string& path, FSSpec* spec) {
  std::memset(spec, 0, sizeof *spec);
  spec->vRefNum = kSpecVolume;
  spec->parID = static_cast<SInt32>(PathTable::instance().intern(path));
  // A display name only: cut to 63 bytes without splitting a UTF-8 sequence.
  std::string name = leafName(path);
  std::size_t length = name.size();
  if (length > 63) {
    length = 63;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  spec->name[0] = static_cast<unsigned char>(length);
  std::memcpy(spec->name + 1, name.data(), length);
}

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// The absolute form of path: the folders on the way resolved, the last name
// kept as given (so a symbolic link is named by its own path).
std::optional<std::string> absolutePath(std::string_view given) {
  if (given.empty() || given.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path(given);
  if (path.front() != '/') {
    std::unique_ptr<char, FreeDeleter> cwd(::getcwd(nullptr, 0));
    if (!cwd) return std::nullopt;
    path = std::string(cwd.get()) + "/" + path;
  }
  bool wantsFolder = false;
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
    wantsFolder = true;
  }
  std::string leaf = leafName(path);
  std::optional<std::string> resolved;
  if (path == "/" || leaf == "." || leaf == "..") {
    resolved = realPath(path);
  } else {
    std::optional<std::string> folder = realPath(parentPath(path));
    if (folder) resolved = (*folder == "/" ? "" : *folder) + "/" + leaf;
  }
  if (resolved && wantsFolder) {
    struct stat info;
    if (::stat(resolved->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  }
  return resolved;
}

// Symbolic links are followed, as a reference names the item a link points
// to; a dangling link is still an item of its own.
bool statItem(const std::string& path, struct stat* info) {
  return ::stat(path.c_str(), info) == 0 || ::lstat(path.c_str(), info) == 0;
}

bool isVolumeRoot(const std::string& path, const struct stat& info) {
  if (path == "/") return true;
  struct statx extended;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  struct stat parent;
  return ::stat(parentPath(path).c_str(), &parent) == 0 && parent.st_dev != info.st_dev;
}

}  // namespace

bool FSRefGetPOSIXPath(const FSRef* ref, std::string* out) { return out != nullptr && pathOfRef(ref, out) == noErr; }

bool FSSpecGetPOSIXPath(const FSSpec* spec, std::string* out) {
  if (spec == nullptr || out == nullptr || spec->vRefNum != kSpecVolume || spec->parID <= 0) return false;
  return PathTable::instance().lookup(static_cast<UInt32>(spec->parID), out);
}

OSErr FSRefFromPOSIXPath(std::string_view path, FSRef* ref) {
  if (ref == nullptr) return paramErr;
  std::optional<std::string> absolute = absolutePath(path);
  struct stat info;
  if (!absolute || !statItem(*absolute, &info)) return fnfErr;
  makeRef(*absolute, ref);
  return noErr;
}

OSErr FSSpecFromPOSIXPath(std::string_view path, FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  std::optional<std::string> absolute = absolutePath(path);
  struct stat info;
  if (!absolute || !statItem(*absolute, &info)) return fnfErr;
  makeSpec(*absolute, spec);
  return noErr;
}

std::u16string FileNameToUnicode(std::string_view nameBytes) {
  std::u16string name;
  name.reserve(nameBytes.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(nameBytes.data());
  const auto length = static_cast<int32_t>(nameBytes.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Each byte of an ill-formed sequence becomes U+DC00 + byte; valid
      // UTF-8 never yields those, so the mapping can be undone exactly.
      for (int32_t j = start; j < i; ++j) name.push_back(static_cast<char16_t>(0xDC00 + bytes[j]));
    } else if (c <= 0xFFFF) {
      name.push_back(static_cast<char16_t>(c));
    } else {
      name.push_back(static_cast<char16_t>(U16_LEAD(c)));
      name.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return name;
}

std::optional<std::string> FileNameFromUnicode(std::u16string_view name) {
  std::string bytes;
  bytes.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    UChar32 c;
    U16_NEXT(name.data(), i, name.size(), c);
    if (c >= 0xDC80 && c <= 0xDCFF) {
      bytes.push_back(static_cast<char>(c - 0xDC00));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return std::nullopt;
    } else {
      char unit[4];
      int32_t n = 0;
      U8_APPEND_UNSAFE(unit, n, c);
      bytes.append(unit, static_cast<std::size_t>(n));
    }
  }
  return bytes;
}

}  // namespace macos

extern "C" {

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
  std::string path;
  if (OSErr err = macos::pathOfRef(ref, &path); err != noErr) return err;
  struct stat info;
  if (!macos::statItem(path, &info)) return fnfErr;
  const bool root = macos::isVolumeRoot(path, info);

  if (catalogInfo != nullptr) {
    if (whichInfo & kFSCatInfoNodeFlags) catalogInfo->nodeFlags = S_ISDIR(info.st_mode) ? kFSNodeIsDirectoryMask : 0;
    if (whichInfo & kFSCatInfoNodeID) {
      auto nodeID = static_cast<UInt32>(info.st_ino);
      // 1 and 2 mean "parent of a root" and "a root"; keep other items clear of them.
      if (!root && (nodeID == fsRtParID || nodeID == fsRtDirID)) nodeID |= 0x80000000u;
      catalogInfo->nodeID = root ? fsRtDirID : nodeID;
    }
  }
  if (outName != nullptr) {
    std::u16string name = macos::FileNameToUnicode(macos::leafName(path));
    // Linux names hold at most 255 bytes, never more UTF-16 units than bytes.
    std::size_t length = std::min<std::size_t>(name.size(), 255);
    outName->length = static_cast<UInt16>(length);
    std::memcpy(outName->unicode, name.data(), length * sizeof(UniChar));
  }
  if (fsSpec != nullptr) macos::makeSpec(path, fsSpec);
  if (parentRef != nullptr) {
    if (root)
      std::memset(parentRef, 0, sizeof *parentRef);
    else
      macos::makeRef(macos::parentPath(path), parentRef);
  }
  return noErr;
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (path == nullptr || ref == nullptr) return paramErr;
  std::optional<std::string> absolute = macos::absolutePath(reinterpret_cast<const char*>(path));
  struct stat info;
  if (!absolute || !macos::statItem(*absolute, &info)) return fnfErr;
  macos::makeRef(*absolute, ref);
  if (isDirectory != nullptr) *isDirectory = S_ISDIR(info.st_mode);
  return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  std::string bytes;
  if (OSErr err = macos::pathOfRef(ref, &bytes); err != noErr) return err;
  if (path == nullptr || bytes.size() >= maxPathSize) return paramErr;
  std::memcpy(path, bytes.c_str(), bytes.size() + 1);
  return noErr;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, TextEncoding,
                         FSRef* newRef) {
  if (newRef == nullptr || (name == nullptr && nameLength != 0)) return paramErr;
  std::string parent;
  if (OSErr err = macos::pathOfRef(parentRef, &parent); err != noErr) return err;
  std::optional<std::string> leaf =
      macos::FileNameFromUnicode(std::u16string_view(reinterpret_cast<const char16_t*>(name), nameLength));
  // A name must stay inside its folder.
  if (!leaf || leaf->empty() || *leaf == "." || *leaf == ".." || leaf->find_first_of(std::string("/\0", 2)) != std::string::npos)
    return bdNamErr;
  std::string child = (parent == "/" ? "" : parent) + "/" + *leaf;
  struct stat info;
  if (!macos::statItem(child, &info)) return fnfErr;
  macos::makeRef(child, newRef);
  return noErr;
}

}  // extern "C"
