/*
 * Resolves a serial number to a process handle and signals through it, turning a refused send into
 * a Process Manager error; KillProcess sends SIGKILL this way.
 */
#include "process_signals.h"

#include <cerrno>
#include <csignal>

#include "process_stat.h"

namespace macos::process {

namespace {

// Any errno but EPERM or EACCES reads as procNotFound.
OSErr fromErrno(int error) {
  switch (error) {
    case EPERM:
    case EACCES:
      return afpAccessDenied;
    default:  // ESRCH
      return procNotFound;
  }
}

}  // namespace

OSErr sendSignal(const ProcessSerialNumber* psn, int signal) {
  ProcessStat stat;
  ProcessHandle handle;
  if (const OSErr error = resolveSerialNumber(psn, stat, &handle)) return error;
  return handle.signal(signal) ? noErr : fromErrno(errno);
}

}  // namespace macos::process

extern "C" OSErr KillProcess(const ProcessSerialNumber* inProcess) {
  return macos::process::sendSignal(inProcess, SIGKILL);
}
