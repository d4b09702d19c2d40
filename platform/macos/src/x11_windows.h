// The windows of processes on the X server, for the Process Manager.
//
// One connection per process, opened when first needed and again when DISPLAY
// names another display, the server has gone away or the process is a child
// made by fork. It speaks XCB, which reports a broken connection instead of
// ending the process as Xlib's default handlers do, and which lets every
// question about all windows go out before the first answer is read.
//
// Every call looks at the windows afresh: a window mapped, with its
// properties set, before a call begins is seen by it, and one destroyed
// before it is not. A look costs a round trip or two whatever the number of
// windows: the top-level windows and, through the X Resource extension, the
// pid of every client (a window's client is the one whose resource base it
// falls in) are asked for together; only the windows that may be the
// process's are asked about further, all in one go.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "macos/process_manager.h"

namespace macos::x11 {

using WindowId = std::uint32_t;

// A top-level window of a process as the server described it.
struct WindowFacts {
  WindowId window = 0;
  bool viewable = false;
  bool iconic = false;        // WM_STATE Iconic: minimised, by anyone
  bool markedHidden = false;  // hidden by the Process Manager
};

// The top-level windows of one process, bottom of the stack first: with a
// window manager among those of _NET_CLIENT_LIST(_STACKING), without one
// among the children of the root.
struct Desktop {
  bool windowManager = false;
  std::vector<WindowFacts> windows;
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

  // The windows that belong to the process on `pid` now (see the Process
  // Manager's header for who owns a window). Nothing when the connection
  // broke.
  std::optional<Desktop> windowsOf(pid_t pid);
  // The owner of the active window (or, without a window manager, of the
  // input focus), walking up to the first window that has one.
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
