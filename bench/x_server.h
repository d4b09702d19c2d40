// A private X server for the start-up benchmark, and a watcher that sees the
// moment a top-level window is mapped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "xvfb_session.h"

typedef struct _XDisplay Display;

namespace quelba::bench {

// The tests' own private X server (Xvfb on a display number held for it,
// kept up while clients come and go), killed and reaped on destruction.
class XvfbServer {
 public:
  bool running() const { return session_.state() == test::XvfbSession::State::Running; }
  const std::string& display() const { return session_.display(); }  // ":N"
  const std::string& problem() const { return session_.problem(); }

 private:
  test::XvfbSession session_;
};

// Listens on the root window for top-level windows being mapped. Without a
// window manager a top-level window is a child of the root, so its MapNotify
// reaches a client that selected SubstructureNotify on the root.
class MapWatcher {
 public:
  explicit MapWatcher(const std::string& display);
  ~MapWatcher();
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;

  bool connected() const { return display_ != nullptr; }

  // Forgets the events of earlier runs.
  void discardPendingEvents();
  // Waits until a window titled `title` is mapped, `child` exits (then
  // `childExited` is set and the child is reaped), or the deadline passes;
  // answers the moment of the map.
  std::optional<std::chrono::steady_clock::time_point> waitForMap(const std::string& title, pid_t child,
                                                                  std::chrono::steady_clock::duration timeout,
                                                                  bool& childExited);

 private:
  std::string titleOf(unsigned long window);

  Display* display_ = nullptr;
};

// Starts `program` with no arguments, its standard output and error going to
// `logFile`; answers its pid, or -1.
pid_t spawnProgram(const std::string& program, const std::string& logFile);
// Kills a child and reaps it.
void killAndReap(pid_t child);

}  // namespace quelba::bench
