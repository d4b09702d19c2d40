// A private temporary folder for one test, removed with everything in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // Creates the file (and the folders on its way) holding contents; answers its path.
  std::string write(std::string_view relative, std::string_view contents) const;
  std::string makeFolder(std::string_view relative) const;

 private:
  std::string path_;
};

// Sets or clears environment variables, restoring them when it goes.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  void set(const char* name, const char* value);  // value null: unset

 private:
  struct Saved {
    std::string name;
    bool wasSet;
    std::string value;
  };
  std::vector<Saved> saved_;
};
