// Front-most, shown and hidden: the Process Manager's calls that act on the
// windows of a process through the X server.
#include "process_windows.h"

#include <unistd.h>

#include "macos/process_manager.h"
#include "process_stat.h"
#include "x11_windows.h"

namespace {

using macos::process::ProcessHandle;
using macos::process::ProcessStat;
using macos::process::resolveSerialNumber;
using macos::x11::Connection;
using macos::x11::WindowId;

// After an X request failed, tell apart a process that went from one whose
// windows went.
OSErr failureAfterX(const ProcessSerialNumber* psn) {
  ProcessStat stat;
  if (resolveSerialNumber(psn, stat) != noErr) return procNotFound;
  return appIsDaemon;
}

OSErr bringForward(const ProcessSerialNumber* psn, bool frontWindowOnly) {
  ProcessStat stat;
  ProcessHandle handle;
  if (const OSErr error = resolveSerialNumber(psn, stat, &handle)) return error;
  OSErr error = noErr;
  const auto connection = Connection::open(error);
  if (!connection) return error;
  const auto windows = connection->windowsOf(stat.pid);
  // The windows a user would expect to come forward: those on screen, those
  // we hid, those minimised; not the ones the process keeps unmapped itself.
  std::vector<WindowId> forward;
  for (const WindowId window : windows) {
    if (connection->isViewable(window) || connection->isMarkedHidden(window) || connection->isIconic(window))
      forward.push_back(window);
  }
  if (forward.empty()) return appIsDaemon;
  if (frontWindowOnly) forward.erase(forward.begin(), forward.end() - 1);
  connection->sync();  // forget failures of the look-ups (windows that vanished)
  // Its pid may be another's by now.
  if (handle.hasExited()) return procNotFound;
  for (const WindowId window : forward) connection->activate(window);
  if (!connection->hasWindowManager()) connection->focus(forward.back());
  if (!connection->sync()) return failureAfterX(psn);
  return noErr;
}

}  // namespace

namespace macos::process {

bool hasWindows(pid_t pid) {
  OSErr error = noErr;
  const auto connection = Connection::open(error);
  return connection && !connection->windowsOf(pid).empty();
}

}  // namespace macos::process

extern "C" {

OSErr GetFrontProcess(ProcessSerialNumber* PSN) {
  if (!PSN) return paramErr;
  OSErr error = noErr;
  const auto connection = Connection::open(error);
  if (!connection) return error;
  const auto pid = connection->frontPid();
  if (!pid) return procNotFound;
  return static_cast<OSErr>(GetProcessForPID(*pid, PSN));
}

OSErr SetFrontProcess(const ProcessSerialNumber* PSN) { return bringForward(PSN, false); }

OSStatus SetFrontProcessWithOptions(const ProcessSerialNumber* inProcess, OptionBits inOptions) {
  if (inOptions & ~kSetFrontProcessFrontWindowOnly) return paramErr;
  return bringForward(inProcess, (inOptions & kSetFrontProcessFrontWindowOnly) != 0);
}

OSErr ShowHideProcess(const ProcessSerialNumber* psn, Boolean visible) {
  ProcessStat stat;
  ProcessHandle handle;
  if (const OSErr error = resolveSerialNumber(psn, stat, &handle)) return error;
  OSErr error = noErr;
  const auto connection = Connection::open(error);
  if (!connection) return error;
  const auto windows = connection->windowsOf(stat.pid);
  if (windows.empty()) return appIsDaemon;
  std::vector<WindowId> affected;
  for (const WindowId window : windows) {
    if (visible ? connection->isMarkedHidden(window) : connection->isViewable(window)) affected.push_back(window);
  }
  connection->sync();  // forget failures of the look-ups (windows that vanished)
  // Its pid may be another's by now.
  if (handle.hasExited()) return procNotFound;
  for (const WindowId window : affected) {
    if (visible)
      connection->show(window);
    else
      connection->hide(window);
  }
  if (!connection->sync()) return failureAfterX(psn);
  return noErr;
}

Boolean IsProcessVisible(const ProcessSerialNumber* psn) {
  ProcessStat stat;
  if (resolveSerialNumber(psn, stat) != noErr) return false;
  OSErr error = noErr;
  const auto connection = Connection::open(error);
  if (!connection) return false;
  for (const WindowId window : connection->windowsOf(stat.pid)) {
    if (connection->isViewable(window)) return true;
  }
  return false;
}

OSStatus TransformProcessType(const ProcessSerialNumber* psn, ProcessApplicationTransformState transformState) {
  ProcessStat stat;
  if (const OSErr error = resolveSerialNumber(psn, stat)) return error;
  if (transformState != kProcessTransformToForegroundApplication) return paramErr;
  OSErr error = noErr;
  const auto connection = Connection::open(error);
  if (!connection) return error;
  return connection->windowsOf(stat.pid).empty() ? appIsDaemon : noErr;
}

}  // extern "C"
