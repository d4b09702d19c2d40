// The CFURL object: an absolute POSIX path as bytes.
#pragma once

#include <string>

#include "cf_object.h"
#include "macos/cf_url.h"

struct CFURLObject final : macos::cf::Object {
  static constexpr CFTypeID kTypeID = macos::cf::kURLTypeID;
  CFURLObject(std::string path, bool isDirectory) : Object(kTypeID), path(std::move(path)), isDirectory(isDirectory) {}

  bool equals(const Object& other) const override {
    const auto& o = static_cast<const CFURLObject&>(other);
    return path == o.path && isDirectory == o.isDirectory;
  }
  CFHashCode hash() const override { return std::hash<std::string>{}(path); }

  const std::string path;
  const bool isDirectory;
};

namespace macos::cf {
// A new file URL (+1) for an absolute path.
inline CFURLRef makeFileURL(std::string path, bool isDirectory) { return new CFURLObject(std::move(path), isDirectory); }
}  // namespace macos::cf
