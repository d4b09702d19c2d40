// CFBundle: a folder with a Resources folder; the main bundle is the folder
// of the running executable.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cf_languages.h"
#include "cf_string_object.h"
#include "cf_strings_file.h"
#include "cf_url_object.h"
#include "macos/cf_bundle.h"
#include "macos/testing.h"

// One bundle per folder: folder is fixed at construction, while tables is a cache guarded by mutex
// and filled lazily by table().
struct CFBundleObject final : macos::cf::Object {
  static constexpr CFTypeID kTypeID = macos::cf::kBundleTypeID;
  explicit CFBundleObject(std::string folder) : Object(kTypeID), folder(std::move(folder)) {}

  // With folder "/" this yields "/Resources" rather than "//Resources".
  std::string resources() const { return (folder == "/" ? "" : folder) + "/Resources"; }

  // Tables are read once per bundle, as the original system does.
  std::shared_ptr<const macos::cf::StringsTable> table(const std::string& path) {
    // The lock covers both the lookup and the insertion, so threads asking for the same path share
    // one parsed table. Whatever readStringsFile returns for a path stays cached, so a file
    // changed later is not read again.
    std::lock_guard lock(mutex);
    auto found = tables.find(path);
    if (found != tables.end()) return found->second;
    auto table = std::make_shared<const macos::cf::StringsTable>(macos::cf::readStringsFile(path));
    tables.emplace(path, table);
    return table;
  }

  const std::string folder;
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const macos::cf::StringsTable>> tables;
};

namespace {

using macos::cf::as;
namespace fs = std::filesystem;

// Process-wide main bundle state. resolved records that a lookup was attempted, so a failed lookup
// keeps returning null until the test seam clears it.
struct MainBundle {
  std::mutex mutex;
  bool resolved = false;
  CFBundleObject* bundle = nullptr;
  std::optional<std::string> folderForTesting;
  // Bundles replaced through the test seam stay alive for callers that hold them.
  std::vector<CFBundleObject*> retired;
};

MainBundle& mainBundle() {
  // Allocated once and never freed, so the state stays usable from code that runs during static
  // destruction.
  static auto* state = new MainBundle;
  return *state;
}

bool isFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Reads the Linux /proc/self/exe link. Any error, such as no procfs, gives no folder and so no
// main bundle.
std::optional<std::string> executableFolder() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return executable.parent_path().string();
}

// UTF-8 of a name argument that must stay inside its folder: no "..", no
// absolute path, nothing empty.
std::optional<std::string> relativeName(CFStringRef string, bool allowSlash) {
  std::string bytes;
  if (!macos::cf::toUTF8(macos::cf::textOf(string), &bytes) || bytes.empty() || bytes.front() == '/') return std::nullopt;
  if (!allowSlash && bytes.find('/') != std::string::npos) return std::nullopt;
  // Checks each path component, so "a/../b" is refused even where slashes are allowed, while a
  // name like "a..b" passes.
  for (const fs::path& part : fs::path(bytes))
    if (part == "..") return std::nullopt;
  return bytes;
}

std::string join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// The item name.type in folder, or with a null type the item name itself or
// the first (by name) whose name is name plus an extension.
std::optional<std::string> findResource(const std::string& folder, const std::string& name,
                                        const std::optional<std::string>& type) {
  if (type) {
    std::string path = join(folder, name + "." + *type);
    return exists(path) ? std::optional(path) : std::nullopt;
  }
  // With no type, an item named exactly name wins before any name-plus-extension match.
  if (std::string path = join(folder, name); exists(path)) return path;
  std::vector<std::string> candidates;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string file = entry.path().filename().string();
    // The name must be followed by a dot and at least one more character. For name "icon",
    // "icon.png" and "icon.jpg" qualify, but "iconic.png" and "icon." do not.
    if (file.size() > name.size() + 1 && file.compare(0, name.size(), name) == 0 && file[name.size()] == '.')
      candidates.push_back(file);
  }
  if (candidates.empty()) return std::nullopt;
  // min_element picks the lexicographically smallest name, so "icon.jpg" beats "icon.png" whatever
  // order the directory lists them in.
  return join(folder, *std::min_element(candidates.begin(), candidates.end()));
}

}  // namespace

extern "C" {

CFTypeID CFBundleGetTypeID(void) { return CFBundleObject::kTypeID; }

CFBundleRef CFBundleGetMainBundle(void) {
  MainBundle& state = mainBundle();
  std::lock_guard lock(state.mutex);
  if (!state.resolved) {
    state.resolved = true;
    std::optional<std::string> folder = state.folderForTesting ? state.folderForTesting : executableFolder();
    // A folder counts as a bundle only if it has a Resources subfolder.
    if (folder && isFolder(join(*folder, "Resources"))) {
      state.bundle = new CFBundleObject(*folder);
      // Immortal, so callers' CFRelease calls can never free the shared main bundle.
      state.bundle->makeImmortal();
    }
  }
  return state.bundle;
}

void CFBundleSetMainBundlePathForTesting(const char* folder) {
  MainBundle& state = mainBundle();
  std::lock_guard lock(state.mutex);
  // The old bundle is kept rather than dropped, and resolved is cleared so the next
  // CFBundleGetMainBundle looks again. A null folder means the executable's folder.
  if (state.bundle != nullptr) state.retired.push_back(state.bundle);
  state.bundle = nullptr;
  state.resolved = false;
  state.folderForTesting = folder == nullptr ? std::nullopt : std::optional<std::string>(folder);
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  const auto* b = as<CFBundleObject>(bundle);
  return b == nullptr ? nullptr : macos::cf::makeFileURL(b->folder, true);
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  const auto* b = as<CFBundleObject>(bundle);
  return b == nullptr ? nullptr : macos::cf::makeFileURL(b->resources(), true);
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
  const auto* b = as<CFBundleObject>(bundle);
  if (b == nullptr || resourceName == nullptr) return nullptr;
  std::optional<std::string> name = relativeName(resourceName, false);
  if (!name) return nullptr;
  std::optional<std::string> type;
  // An empty type is treated like a null one. A leading dot is dropped, so ".png" and "png" find
  // the same file.
  if (resourceType != nullptr && CFStringGetLength(resourceType) > 0) {
    type = relativeName(resourceType, false);
    if (!type) return nullptr;
    if (type->front() == '.') type->erase(0, 1);
  }
  std::optional<std::string> subfolder;
  if (subDirName != nullptr && CFStringGetLength(subDirName) > 0) {
    subfolder = relativeName(subDirName, true);
    if (!subfolder) return nullptr;
  }

  // Search order is each user language's .lproj folder in preference order, then Resources itself.
  // With languages fr, en, Base that is fr.lproj, en.lproj, Base.lproj, then Resources, and the
  // first hit wins.
  std::vector<std::string> folders;
  for (const std::string& language : macos::cf::userLanguages())
    folders.push_back(join(b->resources(), language + ".lproj"));
  folders.push_back(b->resources());
  for (std::string folder : folders) {
    if (subfolder) folder = join(folder, *subfolder);
    if (std::optional<std::string> path = findResource(folder, *name, type))
      return macos::cf::makeFileURL(*path, isFolder(*path));
  }
  return nullptr;
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName) {
  auto* b = macos::cf::asMutable<CFBundleObject>(bundle);
  if (b == nullptr || as<CFStringObject>(key) == nullptr) return nullptr;
  std::optional<std::string> table = std::string("Localizable");
  // A table name that fails relativeName leaves table empty, so no file is read and the fallback
  // below is returned.
  if (tableName != nullptr && CFStringGetLength(tableName) > 0) table = relativeName(tableName, false);
  if (table) {
    const std::u16string keyText(macos::cf::textOf(key));
    for (const std::string& language : macos::cf::userLanguages()) {
      // Only .lproj folders are consulted. For table Localizable and language fr the path is
      // Resources/fr.lproj/Localizable.strings.
      auto strings = b->table(join(b->resources(), language + ".lproj/" + *table + ".strings"));
      auto found = strings->find(keyText);
      if (found != strings->end()) return macos::cf::makeString(found->second);
    }
  }
  // The result is always a new reference: the non-empty value if one is given, else the key
  // itself.
  if (as<CFStringObject>(value) != nullptr && CFStringGetLength(value) > 0) return CFStringCreateCopy(nullptr, value);
  return CFStringCreateCopy(nullptr, key);
}

}  // extern "C"
