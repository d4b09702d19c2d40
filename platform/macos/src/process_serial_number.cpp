// Serial numbers: making them for a pid, checking them, comparing them.
#include <unistd.h>

#include "macos/process_manager.h"
#include "process_stat.h"

using macos::process::ProcessStat;
using macos::process::readProcessStat;
using macos::process::readStatusNumber;
using macos::process::resolveSerialNumber;

extern "C" {

// The number is the pid in the high word and the process's identity (pidfs inode or start time) in
// the low word; procNotFound if the caller's own stat cannot be read.
OSErr GetCurrentProcess(ProcessSerialNumber* PSN) {
  if (!PSN) return paramErr;
  const auto self = readProcessStat(getpid());
  if (!self) return procNotFound;
  *PSN = self->serialNumber();
  return noErr;
}

// Both numbers are resolved first, so {0, kCurrentProcess} matches the caller's own full number; a
// number whose process has gone fails with procNotFound.
OSErr SameProcess(const ProcessSerialNumber* PSN1, const ProcessSerialNumber* PSN2, Boolean* result) {
  if (!PSN1 || !PSN2 || !result) return paramErr;
  ProcessStat first, second;
  if (const OSErr error = resolveSerialNumber(PSN1, first)) return error;
  if (const OSErr error = resolveSerialNumber(PSN2, second)) return error;
  *result = first.pid == second.pid && first.identity == second.identity;
  return noErr;
}

OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid) {
  if (!pid) return paramErr;
  ProcessStat stat;
  // A pid whose identity no longer matches, since taken by a newer process, gives procNotFound
  // rather than that process's pid.
  if (const OSErr error = resolveSerialNumber(psn, stat)) return error;
  *pid = stat.pid;
  return noErr;
}

OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  const auto stat = readProcessStat(pid);
  if (!stat) return procNotFound;
  // /proc also answers for the id of a thread; only whole processes have serial numbers.
  const auto group = readStatusNumber(pid, "Tgid");
  if (!group || static_cast<pid_t>(*group) != pid) return procNotFound;
  *psn = stat->serialNumber();
  return noErr;
}

}  // extern "C"
