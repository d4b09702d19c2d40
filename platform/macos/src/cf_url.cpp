// CFURL for files: the path bytes as given, made absolute.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "cf_string_object.h"
#include "cf_url_object.h"

namespace {
using macos::cf::as;
}

extern "C" {

CFTypeID CFURLGetTypeID(void) { return CFURLObject::kTypeID; }

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  // Null or empty input gives no URL.
  if (buffer == nullptr || bufLen <= 0) return nullptr;
  std::string path(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(bufLen));
  // The path is later copied out as a C string, so an embedded NUL is refused.
  if (path.find('\0') != std::string::npos) return nullptr;
  if (path.front() != '/') {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return nullptr;
    std::string folder(cwd.get());
    // A relative path is joined to the working directory. Special-casing the root avoids "//":
    // with cwd "/" and "a" the result is "/a", and with cwd "/home/u" it is "/home/u/a".
    path = (folder == "/" ? "" : folder) + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Trailing slashes have been removed, except for the root, so "/tmp//" and "/tmp" make equal
  // URLs when isDirectory matches.
  return macos::cf::makeFileURL(std::move(path), isDirectory != 0);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  const auto* u = as<CFURLObject>(url);
  // The terminating NUL needs room too. A 4-byte path needs maxBufLen of at least 5.
  if (u == nullptr || buffer == nullptr || maxBufLen <= 0 || u->path.size() >= static_cast<std::size_t>(maxBufLen))
    return false;
  std::memcpy(buffer, u->path.c_str(), u->path.size() + 1);
  return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
  const auto* u = as<CFURLObject>(anURL);
  // Only the POSIX path style is served, and any other style gives null.
  if (u == nullptr || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
  // The path bytes are read as UTF-8 with external false, so a leading signature would not be
  // dropped.
  return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(u->path.data()),
                                 static_cast<CFIndex>(u->path.size()), kCFStringEncodingUTF8, false);
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
  const auto* u = as<CFURLObject>(url);
  if (u == nullptr || fsRef == nullptr) return false;
  return macos::FSRefFromPOSIXPath(u->path, fsRef) == noErr;
}

}  // extern "C"
