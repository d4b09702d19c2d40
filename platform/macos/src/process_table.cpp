// GetNextProcess: the caller's processes in the order of their serial numbers'
// words (start-time word, then pid), found afresh from /proc on every call.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <tuple>

#include "macos/process_manager.h"
#include "process_stat.h"

namespace {

using macos::process::ProcessStat;

using OrderKey = std::tuple<UInt32, UInt32>;  // (start word, pid)

OrderKey keyOf(const ProcessSerialNumber& psn) { return {psn.lowLongOfPSN, psn.highLongOfPSN}; }

struct DirectoryCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The caller's process that follows `after` in the order, if any. Only
// processes that could come next have their owner read, which keeps a walk
// over every process cheap.
std::optional<ProcessSerialNumber> nextAfter(const std::optional<OrderKey>& after) {
  std::unique_ptr<DIR, DirectoryCloser> proc(opendir("/proc"));
  if (!proc) return std::nullopt;
  const uid_t me = getuid();
  std::optional<ProcessSerialNumber> best;
  while (const dirent* entry = readdir(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || !end || *end != '\0') continue;
    // A process that vanished since readdir listed it simply drops out.
    const auto stat = macos::process::readProcessStat(static_cast<pid_t>(pid));
    if (!stat || stat->isKernelThread()) continue;
    const ProcessSerialNumber candidate = stat->serialNumber();
    const OrderKey key = keyOf(candidate);
    if (after && !(*after < key)) continue;
    if (best && !(key < keyOf(*best))) continue;
    const auto owner = macos::process::readStatusNumber(stat->pid, "Uid");
    if (!owner || static_cast<uid_t>(*owner) != me) continue;
    best = candidate;
  }
  return best;
}

}  // namespace

extern "C" OSErr GetNextProcess(ProcessSerialNumber* PSN) {
  if (!PSN) return paramErr;
  std::optional<OrderKey> after;
  if (PSN->highLongOfPSN == 0) {
    switch (PSN->lowLongOfPSN) {
      case kNoProcess:
        break;
      case kCurrentProcess: {
        ProcessSerialNumber self{};
        if (const OSErr error = GetCurrentProcess(&self)) return error;
        after = keyOf(self);
        break;
      }
      default:
        return paramErr;
    }
  } else {
    // The position lives in the serial number itself, so the walk goes on
    // even when that process has gone.
    after = keyOf(*PSN);
  }
  const auto next = nextAfter(after);
  if (!next) return procNotFound;
  *PSN = *next;
  return noErr;
}
