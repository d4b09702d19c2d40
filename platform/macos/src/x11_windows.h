// The windows of processes on the X server, for the Process Manager. One
// connection per call: nothing is left open between calls, and a server that
// goes away between calls costs nothing.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>

#include "macos/process_manager.h"

namespace macos::x11 {

using WindowId = unsigned long;

class Connection {
 public:
  // connectionInvalid when no X display can be reached (no DISPLAY, a
  // Wayland session without X, a refused connection).
  static std::unique_ptr<Connection> open(OSErr& error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool hasWindowManager();
  // The process's top-level windows, bottom of the stack first.
  std::vector<WindowId> windowsOf(pid_t pid);
  // The pid behind the active window (or, without a window manager, the input focus).
  std::optional<pid_t> frontPid();

  bool isViewable(WindowId window);
  // Iconic under a window manager (minimised by anyone).
  bool isIconic(WindowId window);
  bool isMarkedHidden(WindowId window);

  // Iconify (window manager) or unmap (none), and mark as hidden by us.
  void hide(WindowId window);
  // Map and raise, clearing the mark.
  void show(WindowId window);
  // Bring forward: _NET_ACTIVE_WINDOW with a window manager, map and raise without.
  void activate(WindowId window);
  // Without a window manager the focus must be given explicitly.
  void focus(WindowId window);

  // Waits until the server has handled every request; false when one of them
  // failed since the last sync, or the connection broke.
  bool sync();

 private:
  struct State;
  explicit Connection(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace macos::x11
