/*
 * Starts a program with its output sent to a log file, and times the map of its window. MapWatcher
 * opens its own X connection, selects substructure events on the root, and waits for a MapNotify
 * whose window carries the wanted title. It gives up when the child exits or the deadline passes.
 * Callers check connected() before the other calls, and can call discardPendingEvents to drop maps
 * left over from earlier runs.
 */
#include "x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace quelba::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 once the deadline has passed, so poll never gets a negative, endless timeout.
int remainingMilliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

MapWatcher::MapWatcher(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return;
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // The sync makes the selection take effect before the caller starts a client whose map must not
  // be missed.
  XSync(display_, False);
}

MapWatcher::~MapWatcher() {
  if (display_) XCloseDisplay(display_);
}

// Passing True to XSync throws away every event already queued.
void MapWatcher::discardPendingEvents() { XSync(display_, True); }

std::string MapWatcher::titleOf(unsigned long window) {
  std::string title;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom netWmName = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  // Reads at most 1024 32-bit units of the UTF-8 title; an empty result falls back to the legacy
  // name through XFetchName.
  if (XGetWindowProperty(display_, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display_, window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

std::optional<Clock::time_point> MapWatcher::waitForMap(const std::string& title, pid_t child, Clock::duration timeout,
                                                        bool& childExited) {
  childExited = false;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != MapNotify) continue;
      // Taken before the title lookup, so that call's server round trips stay out of the measured
      // time.
      const auto mapped = Clock::now();
      if (titleOf(event.xmap.window) == title) return mapped;
    }
    int status = 0;
    // WNOHANG only polls; when it reports the child, the child has also been reaped.
    if (::waitpid(child, &status, WNOHANG) == child) {
      childExited = true;
      return std::nullopt;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Wake on the X connection, and now and then to look at the child.
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&fd, 1, std::min(remainingMilliseconds(deadline), 50));
  }
}

pid_t spawnProgram(const std::string& program, const std::string& logFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Descriptor 1 is opened on the log first, then duplicated onto 2, so both streams share the
  // file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

void killAndReap(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  // Retries only when a signal interrupts the wait.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace quelba::bench
