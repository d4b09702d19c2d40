/*
 * Creates a uniquely named folder under the system temp directory for one test, gives out paths
 * for files and subfolders inside it, and deletes the whole tree on destruction. ScopedEnvironment
 * records each variable's earlier state before changing it, and replays those records newest first
 * when destroyed.
 */
#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "macos_cf_XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the created folder's name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The folders above may be links (/tmp on some systems); tests compare canonical paths.
  path_ = fs::canonical(pattern).string();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // This overload reports failure through the error code instead of throwing, so a destructor
  // never throws.
  fs::remove_all(path_, ignored);
}

std::string TempFolder::write(std::string_view relative, std::string_view contents) const {
  fs::path file = fs::path(path_) / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
  return file.string();
}

std::string TempFolder::makeFolder(std::string_view relative) const {
  fs::path folder = fs::path(path_) / relative;
  fs::create_directories(folder);
  return folder.string();
}

ScopedEnvironment::~ScopedEnvironment() {
  // Replaying newest first means a variable set twice ends with the value it had before the first
  // set, because the earliest record is applied last.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->wasSet)
      ::setenv(it->name.c_str(), it->value.c_str(), 1);
    else
      ::unsetenv(it->name.c_str());
  }
}

void ScopedEnvironment::set(const char* name, const char* value) {
  const char* old = std::getenv(name);
  saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
  if (value != nullptr)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}
