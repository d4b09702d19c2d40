// Front-most, shown and hidden: the Process Manager's calls that act on the
// windows of a process through the X server.
#include "process_windows.h"

#include <unistd.h>

#include <algorithm>

#include "macos/process_manager.h"
#include "process_stat.h"
#include "x11_windows.h"

namespace {

using macos::process::ProcessHandle;
using macos::process::ProcessStat;
using macos::process::resolveSerialNumber;
using macos::x11::Connection;
using macos::x11::Desktop;
using macos::x11::WindowFacts;
using macos::x11::WindowId;

// After an X request failed, tell apart a server that went, a process that
// went, and a process whose windows went.
OSErr failureAfterX(const Connection& connection, const ProcessSerialNumber* psn) {
  if (connection.broken()) return connectionInvalid;
  ProcessStat stat;
  if (resolveSerialNumber(psn, stat) != noErr) return procNotFound;
  return appIsDaemon;
}

// The windows of the process that the serial number names, asked of the
// server in one go; `connection` is left null when the answer is an error.
struct ProcessWindows {
  Connection* connection = nullptr;
  Desktop desktop;
};

OSErr windowsOf(const ProcessSerialNumber* psn, ProcessWindows& out) {
  ProcessStat stat;
  ProcessHandle handle;
  if (const OSErr error = resolveSerialNumber(psn, stat, &handle)) return error;
  OSErr error = noErr;
  Connection* connection = Connection::shared(error);
  if (!connection) return error;
  auto desktop = connection->windowsOf(stat.pid);
  if (!desktop) return connectionInvalid;
  // Its pid may be another's by now.
  if (handle.hasExited()) return procNotFound;
  out.desktop = std::move(*desktop);
  out.connection = connection;
  return noErr;
}

OSErr bringForward(const ProcessSerialNumber* psn, bool frontWindowOnly) {
  ProcessWindows found;
  if (const OSErr error = windowsOf(psn, found)) return error;
  // The windows a user would expect to come forward: those on screen, those
  // we hid, those minimised; not the ones the process keeps unmapped itself.
  std::vector<WindowId> forward;
  for (const WindowFacts& window : found.desktop.windows) {
    if (window.viewable || window.markedHidden || window.iconic) forward.push_back(window.window);
  }
  if (forward.empty()) return appIsDaemon;
  if (frontWindowOnly) forward.erase(forward.begin(), forward.end() - 1);
  Connection& connection = *found.connection;
  for (const WindowId window : forward) connection.activate(window, found.desktop.windowManager);
  if (!found.desktop.windowManager) connection.focus(forward.back());
  if (!connection.sync()) return failureAfterX(connection, psn);
  return noErr;
}

}  // namespace

namespace macos::process {

bool hasWindows(pid_t pid) {
  OSErr error = noErr;
  Connection* connection = Connection::shared(error);
  if (!connection) return false;
  const auto desktop = connection->windowsOf(pid);
  return desktop && !desktop->windows.empty();
}

}  // namespace macos::process

extern "C" {

OSErr GetFrontProcess(ProcessSerialNumber* PSN) {
  if (!PSN) return paramErr;
  OSErr error = noErr;
  Connection* connection = Connection::shared(error);
  if (!connection) return error;
  const auto pid = connection->frontPid();
  if (!pid) return connection->broken() ? connectionInvalid : procNotFound;
  return static_cast<OSErr>(GetProcessForPID(*pid, PSN));
}

OSErr SetFrontProcess(const ProcessSerialNumber* PSN) { return bringForward(PSN, false); }

OSStatus SetFrontProcessWithOptions(const ProcessSerialNumber* inProcess, OptionBits inOptions) {
  if (inOptions & ~kSetFrontProcessFrontWindowOnly) return paramErr;
  return bringForward(inProcess, (inOptions & kSetFrontProcessFrontWindowOnly) != 0);
}

OSErr ShowHideProcess(const ProcessSerialNumber* psn, Boolean visible) {
  ProcessWindows found;
  if (const OSErr error = windowsOf(psn, found)) return error;
  if (found.desktop.windows.empty()) return appIsDaemon;
  Connection& connection = *found.connection;
  for (const WindowFacts& window : found.desktop.windows) {
    if (visible && window.markedHidden)
      connection.show(window.window);
    else if (!visible && window.viewable)
      connection.hide(window.window, found.desktop.windowManager);
  }
  if (!connection.sync()) return failureAfterX(connection, psn);
  return noErr;
}

Boolean IsProcessVisible(const ProcessSerialNumber* psn) {
  ProcessWindows found;
  if (windowsOf(psn, found) != noErr) return false;
  return std::any_of(found.desktop.windows.begin(), found.desktop.windows.end(),
                     [](const WindowFacts& window) { return window.viewable; });
}

OSStatus TransformProcessType(const ProcessSerialNumber* psn, ProcessApplicationTransformState transformState) {
  ProcessStat stat;
  if (const OSErr error = resolveSerialNumber(psn, stat)) return error;
  if (transformState != kProcessTransformToForegroundApplication) return paramErr;
  ProcessWindows found;
  if (const OSErr error = windowsOf(psn, found)) return error;
  return found.desktop.windows.empty() ? appIsDaemon : noErr;
}

}  // extern "C"
