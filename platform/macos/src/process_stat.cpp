#include "process_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

namespace macos::process {

namespace {

constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<std::string> readSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

std::string procPath(pid_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

}  // namespace

bool ProcessStat::isKernelThread() const { return (flags & kKernelThreadFlag) != 0; }

ProcessSerialNumber ProcessStat::serialNumber() const {
  return ProcessSerialNumber{static_cast<UInt32>(pid), startWord(startTicks)};
}

std::optional<ProcessStat> readProcessStat(pid_t pid) {
  if (pid <= 0) return std::nullopt;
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

OSErr resolveSerialNumber(const ProcessSerialNumber* psn, ProcessStat& out) {
  if (!psn) return paramErr;
  if (psn->highLongOfPSN == 0) {
    if (psn->lowLongOfPSN != kCurrentProcess) return paramErr;
    auto self = readProcessStat(getpid());
    if (!self) return procNotFound;
    out = std::move(*self);
    return noErr;
  }
  if (psn->highLongOfPSN > static_cast<UInt32>(INT_MAX)) return procNotFound;
  auto stat = readProcessStat(static_cast<pid_t>(psn->highLongOfPSN));
  if (!stat || startWord(stat->startTicks) != psn->lowLongOfPSN) return procNotFound;
  out = std::move(*stat);
  return noErr;
}

}  // namespace macos::process
