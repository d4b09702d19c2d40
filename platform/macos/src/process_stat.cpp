#include "process_stat.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "file_descriptor.h"
#include "macos/testing.h"

namespace macos::process {

namespace {

constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<std::string> readSmallFile(const std::string& path) {
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  std::string content;
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

std::string procPath(pid_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

void (*executableReadHook)(int pid) = nullptr;

constexpr long kPidfsMagic = 0x50494446;  // PIDFS_MAGIC

// What identifies a process for life, by what the kernel lets the caller
// have: on pidfs (Linux 6.9 and later) the inode number of its pidfd, which
// is unique per process for the whole boot; else (no pidfds, or a sandbox
// that refuses them) its start time, which a process that takes the pid
// within the same clock tick shares. Signals go through pidfds where the
// kernel lets the caller send them so, else by kill(2).
struct KernelSupport {
  bool pidfds = false;
  bool pidfs = false;
  bool pidfdSignals = false;
};

// Probed once, on the caller's own pid, and kept for the life of the process:
// a serial number keeps its form, and one made before can never be mistaken
// for one of the other form. So where pidfds are refused only after the
// probe (a sandbox entered later), pidfd_open fails and no process is found.
// Any refusal counts (ENOSYS from an old kernel, EPERM or another answer from
// a sandbox's filter); nothing is decided while no pidfd can be had for want
// of descriptors or memory, so the probe is tried again (so too on ESRCH,
// which cannot be the answer for the caller itself).
std::optional<KernelSupport> kernelSupport() {
  static std::optional<KernelSupport> known;
  static std::mutex guard;
  const std::lock_guard lock(guard);
  if (known) return known;
  const FileDescriptor own(static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)));
  if (own.get() < 0) {
    if (errno != EMFILE && errno != ENFILE && errno != ENOMEM && errno != ESRCH) known = KernelSupport{};
    return known;
  }
  struct statfs filesystem {};
  const bool pidfs = fstatfs(own.get(), &filesystem) == 0 && static_cast<long>(filesystem.f_type) == kPidfsMagic;
  // Signal 0 to itself is always allowed: a failure is a refusal of the call.
  const bool signals = syscall(SYS_pidfd_send_signal, own.get(), 0, nullptr, 0) == 0;
  known = KernelSupport{true, pidfs, signals};
  return known;
}

// The low word of the pidfs inode number: the counter grows with every
// process created, so 32 bits come round only after four billion processes.
std::optional<UInt32> pidfsIdentity(int pidfd) {
  struct stat info {};
  if (fstat(pidfd, &info) != 0) return std::nullopt;
  return static_cast<UInt32>(info.st_ino);
}

}  // namespace

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pid_(std::exchange(other.pid_, 0)), identity_(other.identity_) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    pid_ = std::exchange(other.pid_, 0);
    identity_ = other.identity_;
  }
  return *this;
}

ProcessHandle::~ProcessHandle() {
  if (fd_ >= 0) close(fd_);
}

bool ProcessHandle::hasExited() const {
  if (fd_ >= 0) {
    pollfd watch{fd_, POLLIN, 0};
    return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
  if (pid_ == 0) return false;
  const auto now = readProcessStat(pid_);
  return !now || now->identity != identity_;
}

bool ProcessHandle::signal(int signal) const {
  if (pid_ == 0) {
    errno = ESRCH;
    return false;
  }
  const auto support = kernelSupport();
  if (fd_ >= 0 && support && support->pidfdSignals) return syscall(SYS_pidfd_send_signal, fd_, signal, nullptr, 0) == 0;
  // Nothing to aim through: the pid is its process's if it still shows it
  // right now. A process that ends and whose pid is taken by another between
  // this check and the kill is the one case left that a pidfd would rule out.
  if (hasExited()) {
    errno = ESRCH;
    return false;
  }
  return kill(pid_, signal) == 0;
}

bool ProcessStat::isKernelThread() const { return (flags & kKernelThreadFlag) != 0; }

ProcessSerialNumber ProcessStat::serialNumber() const {
  return ProcessSerialNumber{static_cast<UInt32>(pid), identity};
}

std::optional<ProcessStat> readProcessStat(pid_t pid, ProcessHandle* handle) {
  if (pid <= 0) return std::nullopt;
  const auto support = kernelSupport();
  if (!support) return std::nullopt;
  // The pidfd is opened first: if its process has not exited once stat has
  // been read, it held the pid all along, and stat described it.
  ProcessHandle held;
  held.pid_ = pid;
  if (support->pidfds) {
    held.fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (held.fd_ < 0) return std::nullopt;  // gone, or the id of a thread
  }
  const auto text = readSmallFile(procPath(pid, "stat"));
  if (!text) return std::nullopt;
  // "pid (comm) state ppid ...": comm may itself hold blanks and parentheses,
  // so it runs from the first '(' to the last ')'.
  const auto open = text->find('(');
  const auto close = text->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.pid = pid;
  stat.comm = text->substr(open + 1, close - open - 1);
  std::istringstream fields(text->substr(close + 1));
  std::vector<std::string> rest;  // rest[0] is field 3 (state)
  std::string field;
  while (fields >> field && rest.size() < 22) rest.push_back(field);
  if (rest.size() < 22 || rest[0].empty()) return std::nullopt;
  auto number = [&](size_t fieldNumber) { return std::strtoull(rest[fieldNumber - 3].c_str(), nullptr, 10); };
  stat.state = rest[0][0];
  if (stat.state == 'Z' || stat.state == 'X' || stat.state == 'x') return std::nullopt;
  stat.parent = static_cast<pid_t>(number(4));
  stat.flags = static_cast<unsigned long>(number(9));
  stat.userTicks = number(14);
  stat.systemTicks = number(15);
  stat.startTicks = number(22);
  stat.virtualBytes = number(23);
  stat.residentPages = number(24);
  if (support->pidfds && held.hasExited()) return std::nullopt;
  if (support->pidfs) {
    const auto identity = pidfsIdentity(held.fd_);
    if (!identity) return std::nullopt;
    stat.identity = *identity;
  } else {
    stat.identity = static_cast<UInt32>(stat.startTicks);
  }
  held.identity_ = stat.identity;
  if (handle) *handle = std::move(held);
  return stat;
}

std::optional<unsigned long> readStatusNumber(pid_t pid, std::string_view key) {
  const auto text = readSmallFile(procPath(pid, "status"));
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ':') {
      std::istringstream values(line.substr(key.size() + 1));
      unsigned long value = 0;
      if (values >> value) return value;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> readExecutablePath(pid_t pid) {
  if (executableReadHook) executableReadHook(pid);
  const std::string link = procPath(pid, "exe");
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  // The kernel marks an executable that has been removed; its name no longer
  // leads to it.
  if (target.size() > kDeletedSuffix.size() && target.ends_with(kDeletedSuffix)) {
    if (access(target.c_str(), F_OK) != 0) return std::nullopt;
  }
  return target;
}

std::string processName(const ProcessStat& stat) {
  constexpr size_t kCommLimit = 15;
  if (stat.comm.size() == kCommLimit) {
    if (const auto path = readExecutablePath(stat.pid)) {
      const auto slash = path->rfind('/');
      const std::string leaf = slash == std::string::npos ? *path : path->substr(slash + 1);
      if (leaf.size() > kCommLimit && leaf.compare(0, kCommLimit, stat.comm) == 0) return leaf;
    }
  }
  return stat.comm;
}

UInt32 toSixtieths(unsigned long long clockTicks) {
  static const long perSecond = [] {
    const long value = sysconf(_SC_CLK_TCK);
    return value > 0 ? value : 100;
  }();
  const unsigned __int128 scaled = static_cast<unsigned __int128>(clockTicks) * 60u / static_cast<unsigned long>(perSecond);
  return static_cast<UInt32>(scaled);
}

OSErr resolveSerialNumber(const ProcessSerialNumber* psn, ProcessStat& out, ProcessHandle* handle) {
  if (!psn) return paramErr;
  if (psn->highLongOfPSN == 0) {
    if (psn->lowLongOfPSN != kCurrentProcess) return paramErr;
    auto self = readProcessStat(getpid(), handle);
    if (!self) return procNotFound;
    out = std::move(*self);
    return noErr;
  }
  if (psn->highLongOfPSN > static_cast<UInt32>(INT_MAX)) return procNotFound;
  ProcessHandle held;
  auto stat = readProcessStat(static_cast<pid_t>(psn->highLongOfPSN), &held);
  if (!stat || stat->identity != psn->lowLongOfPSN) return procNotFound;
  if (handle) *handle = std::move(held);
  out = std::move(*stat);
  return noErr;
}

}  // namespace macos::process

extern "C" void ProcessManagerSetExecutableReadHookForTesting(void (*hook)(int pid)) {
  macos::process::executableReadHook = hook;
}
