// The windows of processes on the X server, for the Process Manager.
//
// One connection per process, opened when first needed and again when DISPLAY
// names another display, the server has gone away or the process is a child
// made by fork. It speaks XCB, which
// reports a broken connection instead of ending the process as Xlib's
// default handlers do, and which lets every question about all windows go out
// before the first answer is read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "macos/process_manager.h"

namespace macos::x11 {

using WindowId = std::uint32_t;

// A top-level window as the server described it.
struct WindowFacts {
  WindowId window = 0;
  // The process of the window's client as the X server knows it, for a
  // top-level window (one that carries _NET_WM_PID) of a client on this
  // machine whose pid the server can tell (a pid means something only where
  // its process runs, and in its pid namespace).
  std::optional<pid_t> pid;
  bool viewable = false;
  bool iconic = false;        // WM_STATE Iconic: minimised, by anyone
  bool markedHidden = false;  // hidden by the Process Manager
};

// The top-level windows, bottom of the stack first: with a window manager
// those of _NET_CLIENT_LIST(_STACKING), without one the children of the root.
struct Desktop {
  bool windowManager = false;
  std::vector<WindowFacts> windows;

  std::vector<WindowFacts> windowsOf(pid_t pid) const;
};

class Connection {
 public:
  // The process's connection; null, with connectionInvalid, when no X display
  // can be reached (no DISPLAY, a Wayland session without X, a refused
  // connection). Valid until the next call of shared().
  static Connection* shared(OSErr& error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Asked afresh each time (a window manager may come or go): a few round
  // trips in all, whatever the number of windows. Nothing when the
  // connection broke.
  std::optional<Desktop> desktop();
  // Whether a top-level window belongs to the process, whatever the number
  // of windows: a few round trips, shared by the calls of the next 5 ms
  // (the entries of a walk). Nothing when the connection broke.
  std::optional<bool> ownsWindows(pid_t pid);
  // The pid behind the active window (or, without a window manager, the input
  // focus).
  std::optional<pid_t> frontPid();

  // Iconify (window manager) or unmap (none), and mark as hidden by us.
  void hide(WindowId window, bool windowManager);
  // Map and raise, clearing the mark.
  void show(WindowId window);
  // Bring forward: _NET_ACTIVE_WINDOW with a window manager, map and raise
  // without.
  void activate(WindowId window, bool windowManager);
  // Without a window manager the focus must be given explicitly.
  void focus(WindowId window);

  // Waits until the server has handled every act since the last sync; false
  // when one of them failed or the connection broke.
  bool sync();
  bool broken() const;

 private:
  struct State;
  explicit Connection(std::unique_ptr<State> state);
  static std::unique_ptr<Connection> open();
  // After the server went away: whether the connection still works.
  bool alive();
  // In a child after fork: the socket is the parent's, so only let go of it.
  void abandon();

  std::unique_ptr<State> state_;
};

}  // namespace macos::x11
