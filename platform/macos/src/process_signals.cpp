#include "process_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "process_stat.h"

namespace macos::process {

namespace {

OSErr fromErrno(int error) {
  switch (error) {
    case EPERM:
    case EACCES:
      return afpAccessDenied;
    case ENOSYS:
      return unimpErr;
    default:  // ESRCH
      return procNotFound;
  }
}

}  // namespace

OSErr sendSignal(const ProcessSerialNumber* psn, int signal) {
  // The signal goes through the very pidfd on which the serial number was
  // checked, so it can only reach the process that the serial number names.
  ProcessStat stat;
  ProcessHandle handle;
  if (const OSErr error = resolveSerialNumber(psn, stat, &handle)) return error;
  if (handle.empty()) return unimpErr;
  if (syscall(SYS_pidfd_send_signal, handle.fd(), signal, nullptr, 0) != 0) return fromErrno(errno);
  return noErr;
}

}  // namespace macos::process

extern "C" OSErr KillProcess(const ProcessSerialNumber* inProcess) {
  return macos::process::sendSignal(inProcess, SIGKILL);
}
