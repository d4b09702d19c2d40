#include "process_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "process_stat.h"

namespace macos::process {

namespace {

class PidFd {
 public:
  explicit PidFd(pid_t pid) : fd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ~PidFd() {
    if (fd_ >= 0) close(fd_);
  }
  PidFd(const PidFd&) = delete;
  PidFd& operator=(const PidFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

OSErr fromErrno(int error) {
  switch (error) {
    case EPERM:
    case EACCES:
      return afpAccessDenied;
    case ENOSYS:
      return unimpErr;
    default:  // ESRCH, and EINVAL for an id that is not a whole process
      return procNotFound;
  }
}

}  // namespace

OSErr sendSignal(const ProcessSerialNumber* psn, int signal) {
  ProcessStat before;
  if (const OSErr error = resolveSerialNumber(psn, before)) return error;
  PidFd handle(before.pid);
  if (handle.get() < 0) return fromErrno(errno);
  // The pidfd holds whichever process had the pid when it was opened; if the
  // pid still has the same start time now, that is the process we checked.
  ProcessStat after;
  if (const OSErr error = resolveSerialNumber(psn, after)) return error;
  if (after.pid != before.pid) return procNotFound;
  if (syscall(SYS_pidfd_send_signal, handle.get(), signal, nullptr, 0) != 0) return fromErrno(errno);
  return noErr;
}

}  // namespace macos::process

extern "C" OSErr KillProcess(const ProcessSerialNumber* inProcess) {
  return macos::process::sendSignal(inProcess, SIGKILL);
}
