// GetNextProcess: the caller's processes in the order of their serial numbers'
// words (pid, then identity), found afresh on every call from /proc's listing.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "macos/process_manager.h"
#include "file_descriptor.h"
#include "process_stat.h"

namespace {

using macos::process::ProcessStat;

// One record of getdents64.
struct DirectoryRecord {
  std::uint64_t inode;
  std::int64_t nextOffset;  // the position that follows this record
  unsigned short length;
  unsigned char type;
  char name[1];
};

// A pid when the name is one, else nothing.
std::optional<pid_t> pidNamed(const char* name) {
  char* end = nullptr;
  const long pid = std::strtol(name, &end, 10);
  if (name[0] < '1' || name[0] > '9' || !end || *end != '\0' || pid <= 0 || pid > INT_MAX) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// The pids of /proc's listing, read in small batches. /proc lists pids in
// ascending order, each at the position pid + a fixed offset, so that a
// listing can start at any pid without reading the ones before it.
class PidListing {
 public:
  // Positions the listing at the first pid >= `from`. Without a known offset,
  // the whole listing is read and sorted instead.
  explicit PidListing(pid_t from) : proc_(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), from_(from) {
    if (proc_.get() < 0) return;
    const auto offset = positionOffset();
    if (offset && lseek(proc_.get(), static_cast<off_t>(from) + *offset, SEEK_SET) >= 0) return;
    readAll();
  }

  // The next pid in ascending order, or nothing at the end.
  std::optional<pid_t> next() {
    for (;;) {
      while (next_ < batch_.size()) {
        const pid_t pid = batch_[next_++];
        // A listing out of order would mean a wrong offset: such a pid is
        // left out rather than answered twice.
        if (pid <= last_) continue;
        last_ = pid;
        return pid;
      }
      if (finished_ || proc_.get() < 0) return std::nullopt;
      readBatch();
    }
  }

 private:
  // The pids >= from_ of the next records, as listed.
  void readBatch() {
    batch_.clear();
    next_ = 0;
    alignas(8) char buffer[2048];
    const long length = syscall(SYS_getdents64, proc_.get(), buffer, sizeof buffer);
    if (length <= 0) {
      finished_ = true;
      return;
    }
    for (long at = 0; at < length;) {
      const auto* record = reinterpret_cast<const DirectoryRecord*>(buffer + at);
      at += record->length;
      const auto pid = pidNamed(record->name);
      if (pid && *pid >= from_) batch_.push_back(*pid);
    }
  }

  void readAll() {
    std::vector<pid_t> all;
    while (!finished_) {
      readBatch();
      all.insert(all.end(), batch_.begin(), batch_.end());
    }
    std::sort(all.begin(), all.end());
    batch_ = std::move(all);
    next_ = 0;
  }

  // The offset between a pid and its position in /proc's listing, learned
  // from the listing itself: consecutive pids p, q must all show
  // position(q) = q + offset, and a listing started there must begin at q.
  // Nothing when /proc does not behave so (then for good), or while there
  // are too few processes to tell (then it is tried again next time).
  static std::optional<off_t> positionOffset() {
    static std::mutex guard;
    static Verdict known;
    const std::lock_guard lock(guard);
    if (known.kind == Verdict::Unknown) known = learnPositionOffset();
    if (known.kind != Verdict::Learned) return std::nullopt;
    return known.offset;
  }

  struct Verdict {
    enum Kind { Unknown, Learned, Refused } kind = Unknown;
    off_t offset = 0;
  };

  static Verdict learnPositionOffset() {
    const Verdict unknown{};
    const Verdict refused{Verdict::Refused, 0};
    macos::FileDescriptor proc(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (proc.get() < 0) return unknown;
    alignas(8) char buffer[8192];
    const long length = syscall(SYS_getdents64, proc.get(), buffer, sizeof buffer);
    if (length <= 0) return unknown;
    std::optional<off_t> offset;
    std::optional<std::int64_t> positionOfNext;  // position of the record that follows the previous pid
    pid_t lastPid = 0;
    int pairs = 0;
    for (long at = 0; at < length;) {
      const auto* record = reinterpret_cast<const DirectoryRecord*>(buffer + at);
      at += record->length;
      const auto pid = pidNamed(record->name);
      if (pid && positionOfNext) {
        const off_t seen = static_cast<off_t>(*positionOfNext - *pid);
        if (seen <= 0 || (offset && *offset != seen)) return refused;
        offset = seen;
        lastPid = *pid;
        ++pairs;
      }
      positionOfNext = pid ? std::optional<std::int64_t>(record->nextOffset) : std::nullopt;
    }
    if (pairs < 2) return unknown;
    // Started at the last pid's position, the listing must begin with that pid.
    if (lseek(proc.get(), lastPid + *offset, SEEK_SET) < 0) return refused;
    const long again = syscall(SYS_getdents64, proc.get(), buffer, sizeof buffer);
    if (again <= 0) return unknown;  // that process ended meanwhile
    const auto first = pidNamed(reinterpret_cast<const DirectoryRecord*>(buffer)->name);
    if (!first || *first < lastPid) return refused;
    if (*first != lastPid) return unknown;  // that process ended meanwhile
    return Verdict{Verdict::Learned, *offset};
  }

  macos::FileDescriptor proc_;
  pid_t from_;
  std::vector<pid_t> batch_;
  size_t next_ = 0;
  pid_t last_ = 0;  // the last pid answered; pids start at 1
  bool finished_ = false;
};

// The caller's process that follows `after` in the order, if any. Only the
// pids from `after`'s on are listed, and only the files of those that the
// walk passes over are read.
std::optional<ProcessSerialNumber> nextAfter(const std::optional<ProcessSerialNumber>& after) {
  if (after && after->highLongOfPSN > static_cast<UInt32>(INT_MAX)) return std::nullopt;
  PidListing listing(after ? static_cast<pid_t>(after->highLongOfPSN) : 1);
  const uid_t me = getuid();
  while (const auto pid = listing.next()) {
    // A process that vanished since the listing named it simply drops out.
    const auto stat = macos::process::readProcessStat(*pid);
    if (!stat || stat->isKernelThread()) continue;
    const ProcessSerialNumber candidate = stat->serialNumber();
    // On the pid it continues from, only a newer process than the one it names.
    if (after && candidate.highLongOfPSN == after->highLongOfPSN && candidate.lowLongOfPSN <= after->lowLongOfPSN)
      continue;
    const auto owner = macos::process::readStatusNumber(stat->pid, "Uid");
    if (!owner || static_cast<uid_t>(*owner) != me) continue;
    return candidate;
  }
  return std::nullopt;
}

}  // namespace

extern "C" OSErr GetNextProcess(ProcessSerialNumber* PSN) {
  if (!PSN) return paramErr;
  std::optional<ProcessSerialNumber> after;
  if (PSN->highLongOfPSN == 0) {
    switch (PSN->lowLongOfPSN) {
      case kNoProcess:
        break;
      case kCurrentProcess: {
        ProcessSerialNumber self{};
        if (const OSErr error = GetCurrentProcess(&self)) return error;
        after = self;
        break;
      }
      default:
        return paramErr;
    }
  } else {
    // The position lives in the serial number itself, so the walk goes on
    // even when that process has gone.
    after = *PSN;
  }
  const auto next = nextAfter(after);
  if (!next) return procNotFound;
  *PSN = *next;
  return noErr;
}
