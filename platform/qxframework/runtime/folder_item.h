// A reference to a file or folder by its path. On Linux a path is bytes and
// need not be valid UTF-8; it is kept exactly as the file system spells it.
#pragma once

#include <string>

#include "runtime/class_info.h"
#include "runtime/object.h"

namespace qx {

class FolderItem : public Object {
 public:
  explicit FolderItem(std::string nativePath);
  static const ClassInfo& staticClass();

  const std::string& nativePath() const noexcept { return path_; }
  bool exists() const;

 private:
  std::string path_;
};

}  // namespace qx
