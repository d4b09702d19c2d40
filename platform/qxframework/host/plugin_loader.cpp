#include "host/plugin_loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "host/host_resolver.h"
#include "host/pending_exception.h"
#include "host/plugin_registry.h"
#include "qx/plugin_abi.h"

namespace qx::host {
namespace {

// A file whatever the path that reaches it (symbolic links, hard links).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

std::set<FileIdentity>& loadedFiles() {
  static auto* files = new std::set<FileIdentity>;  // libraries stay loaded to the end
  return *files;
}

// The file that `path` names now; nothing when it names none.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return std::nullopt;
  return FileIdentity{named.st_dev, named.st_ino};
}

void reportFailure(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "qxframework: plug-in %s not loaded: %s\n", file.c_str(), why.c_str());
}

}  // namespace
}  // namespace qx::host

// The ELF header of this library, mapped with it by the linker: the class,
// byte order and machine of this build, which a plug-in must share.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace qx::host {
namespace {

constexpr const char* kTruncated = "truncated";
constexpr const char* kForeign = "not an ELF shared object for this machine";

// Reads `count` bytes at `offset`; on failure errno is 0 when the file ended
// first (it shrank since it was measured).
bool readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pread(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = 0;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Whether `count` bytes at `offset` lie inside a file of `size` bytes.
bool inside(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return offset <= size && count <= size - offset;
}

// Why the open file of `size` bytes is not a whole shared object that this
// process can load; empty when it is. dlopen maps the loadable segments
// as they are: a page beyond the end of a cut file ends the process with
// SIGBUS on first touch, so each must lie inside the file.
std::string sharedObjectProblem(int fd, std::uint64_t size) {
  ElfW(Ehdr) header{};
  const std::size_t headerBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof header));
  if (!readAt(fd, &header, headerBytes, 0)) return errno ? std::strerror(errno) : kTruncated;
  // A file cut inside the magic number is still a cut shared object.
  if (std::memcmp(header.e_ident, ELFMAG, std::min<std::size_t>(headerBytes, SELFMAG)) != 0) return kForeign;
  if (headerBytes < sizeof header) return kTruncated;
  const ElfW(Ehdr)& own = __ehdr_start;
  if (header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || header.e_ident[EI_DATA] != own.e_ident[EI_DATA] ||
      header.e_machine != own.e_machine || header.e_type != ET_DYN || header.e_phentsize != sizeof(ElfW(Phdr)))
    return kForeign;

  const std::uint64_t programHeaderBytes = std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (!inside(header.e_phoff, programHeaderBytes, size)) return kTruncated;
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!readAt(fd, segments.data(), programHeaderBytes, header.e_phoff))
    return errno ? std::strerror(errno) : kTruncated;
  for (const ElfW(Phdr)& segment : segments) {
    if (segment.p_type == PT_LOAD && !inside(segment.p_offset, segment.p_filesz, size)) return kTruncated;
  }
  // The section headers come last in a linked library: a cut there leaves
  // the segments whole but the file still incomplete.
  if (header.e_shoff != 0) {
    if (header.e_shentsize != sizeof(ElfW(Shdr))) return kForeign;
    std::uint64_t sections = header.e_shnum;
    if (sections == 0) {
      // With SHN_LORESERVE sections or more the count is kept in the first
      // header's sh_size.
      ElfW(Shdr) first{};
      if (!inside(header.e_shoff, sizeof first, size)) return kTruncated;
      if (!readAt(fd, &first, sizeof first, header.e_shoff)) return errno ? std::strerror(errno) : kTruncated;
      sections = std::max<std::uint64_t>(first.sh_size, 1);
    }
    if (sections > size / sizeof(ElfW(Shdr)) || !inside(header.e_shoff, sections * sizeof(ElfW(Shdr)), size))
      return kTruncated;
  }
  return {};
}

// Why `file` cannot be loaded as a plug-in, judged on the file as it is now;
// empty when it can, and `checked` is then the file that was judged. It is
// checked through one descriptor, and the path must still name that same file
// afterwards. dlopen then loads it by path, not as /proc/self/fd/N: that name
// would make $ORIGIN in the plug-ins' run path /proc/self/fd, and glibc would
// take a later file opened under a reused descriptor number for the library
// already loaded under that name. A file rewritten in place after the check is
// beyond any check either way.
std::string loadProblem(const std::filesystem::path& file, FileIdentity& checked) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return "its symbolic link leads to no file";
    if (errno == ELOOP) return "its symbolic links form a loop";
    return std::strerror(errno);
  }
  std::string problem;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(opened.st_mode)) {
    problem = "not a regular file";
  } else {
    problem = sharedObjectProblem(fd, static_cast<std::uint64_t>(opened.st_size));
    if (problem.empty() &&
        (::stat(file.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino))
      problem = "replaced while it was checked";
    checked = {opened.st_dev, opened.st_ino};
  }
  ::close(fd);
  return problem;
}

}  // namespace

PluginLoadReport loadPluginFolder(const std::filesystem::path& folder) {
  PluginLoadReport report;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // A symbolic link that leads nowhere (or in a loop) is reported like
    // any other file that cannot be loaded; folders and the like are passed.
    std::error_code statError, linkError;
    const std::filesystem::file_status target = entry.status(statError);
    const bool leadsNowhere = entry.is_symlink(linkError) &&
                              (statError || target.type() == std::filesystem::file_type::not_found);
    if (std::filesystem::is_regular_file(target) || leadsNowhere) files.push_back(entry.path());
  }
  // A stable order: plug-ins may build on classes that others registered.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });

  PluginRegistry& registry = PluginRegistry::instance();
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    if (const auto named = identityOf(file); named && loadedFiles().count(*named)) continue;

    FileIdentity checked;
    if (const std::string problem = loadProblem(file, checked); !problem.empty()) {
      reportFailure(name, problem);
      report.failed.push_back(name);
      continue;
    }
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      reportFailure(name, why ? why : "cannot be opened");
      report.failed.push_back(name);
      continue;
    }
    auto main = reinterpret_cast<VELTPluginMainFunction>(::dlsym(library, "VELTPluginMain"));
    if (!main) {
      reportFailure(name, "it has no VELTPluginMain");
      report.failed.push_back(name);
      ::dlclose(library);  // nothing of it is in use
      continue;
    }
    loadedFiles().insert(checked);
    registry.setCurrentPlugin(name);
    try {
      main(kHostResolver);
    } catch (...) {
      std::fprintf(stderr, "qxframework: plug-in %s: its entry point failed\n", name.c_str());
    }
    // What the entry point left pending belongs to no caller.
    takePendingException();
    registry.setCurrentPlugin({});
    report.loaded.push_back(name);
  }
  return report;
}

std::filesystem::path pluginFolderBesideExecutable() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "Plugins";
  return executable.parent_path() / "Plugins";
}

void loadPluginsBesideExecutable() {
  static bool done = false;
  if (done) return;
  done = true;
  loadPluginFolder(pluginFolderBesideExecutable());
}

}  // namespace qx::host
