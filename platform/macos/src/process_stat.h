// What /proc tells about one process, and how a serial number is checked
// against it. Internal to the Process Manager.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "macos/process_manager.h"

namespace macos::process {

struct ProcessStat;

// A hold on one process, taken when it was read: a pidfd where the kernel
// lets the caller have pidfds, which never passes to a later process that
// reuses the pid; else the pid and the process's start time, read again to
// tell whether the pid still shows the same process.
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle();

  // Whether the process has exited (a zombie too) or been reaped since, so
  // that what was read through its pid meanwhile may be another's; false for
  // an empty handle.
  bool hasExited() const;
  // Sends the signal to the process held: through the pidfd where the kernel
  // lets the caller signal through pidfds, else by kill(2) right after the
  // start time has been checked again. False with errno set otherwise (ESRCH
  // when the process has gone, or for an empty handle).
  bool signal(int signal) const;

 private:
  friend std::optional<ProcessStat> readProcessStat(pid_t pid, ProcessHandle* handle);

  int fd_ = -1;
  pid_t pid_ = 0;         // 0: empty
  UInt32 identity_ = 0;   // the serial number's low word, where there is no pidfd
};

struct ProcessStat {
  pid_t pid = 0;
  std::string comm;  // as in stat: at most 15 bytes
  char state = '?';
  pid_t parent = 0;
  unsigned long flags = 0;
  unsigned long long userTicks = 0;    // clock ticks
  unsigned long long systemTicks = 0;  // clock ticks
  unsigned long long startTicks = 0;   // clock ticks since boot
  unsigned long long virtualBytes = 0;
  unsigned long long residentPages = 0;
  UInt32 identity = 0;  // the serial number's low word

  bool isKernelThread() const;
  ProcessSerialNumber serialNumber() const;
};

// The process as /proc shows it now; nothing when there is no such process,
// when the id is a thread's, or when it has exited and waits to be reaped (a
// zombie counts as gone). `handle`, when given, is made to hold exactly the
// process described (through the pidfd that the reading went through, where
// there is one).
std::optional<ProcessStat> readProcessStat(pid_t pid, ProcessHandle* handle = nullptr);

// The first number of a line of /proc/<pid>/status: "Uid" gives the real
// user, "Tgid" the process that a thread belongs to.
std::optional<unsigned long> readStatusNumber(pid_t pid, std::string_view key);

// The executable's path; nothing when it cannot be read (another user's
// process, a kernel thread) or the file has been deleted since it started.
std::optional<std::string> readExecutablePath(pid_t pid);

// The display name: comm, or the executable's file name when comm is the
// kernel's cut of that file name.
std::string processName(const ProcessStat& stat);

// Clock ticks to ticks of 1/60 s, low 32 bits.
UInt32 toSixtieths(unsigned long long clockTicks);

// Finds the live process that a serial number names ({0, kCurrentProcess}
// naming the caller). paramErr for a null pointer or another reserved number,
// procNotFound when the pid is gone or now belongs to another process. With
// `handle`, a hold on that process (see readProcessStat): a call that reads
// more about the process through its pid or acts on it checks it again
// through the handle.
OSErr resolveSerialNumber(const ProcessSerialNumber* psn, ProcessStat& out, ProcessHandle* handle = nullptr);

}  // namespace macos::process
