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

#include <cerrno>
#include <algorithm>
#include <cstring>

extern char** environ;

namespace quelba::bench {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMilliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

XvfbServer::XvfbServer() {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    problem_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Xvfb writes the display number to the descriptor named by -displayfd once
  // it accepts connections; give it our pipe as its descriptor 3.
  posix_spawn_file_actions_adddup2(&actions, report[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "Xvfb";
  char displayfd[] = "-displayfd";
  char three[] = "3";
  char screenOption[] = "-screen";
  char zero[] = "0";
  char geometry[] = "1280x800x24";
  char nolisten[] = "-nolisten";
  char tcp[] = "tcp";
  char* argv[] = {program, displayfd, three, screenOption, zero, geometry, nolisten, tcp, nullptr};
  const int spawned = ::posix_spawnp(&pid_, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  if (spawned != 0) {
    pid_ = -1;
    problem_ = std::string("Xvfb could not be started: ") + std::strerror(spawned);
    ::close(report[0]);
    return;
  }
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  pollfd fd{report[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && ::poll(&fd, 1, remainingMilliseconds(deadline)) > 0) {
    char buffer[32];
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    problem_ = "Xvfb did not report a display number";
    return;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) killAndReap(pid_);
}

MapWatcher::MapWatcher(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return;
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
}

MapWatcher::~MapWatcher() {
  if (display_) XCloseDisplay(display_);
}

void MapWatcher::discardPendingEvents() {
  XSync(display_, True);
}

std::string MapWatcher::titleOf(unsigned long window) {
  std::string title;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom netWmName = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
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

std::optional<Clock::time_point> MapWatcher::waitForMap(const std::string& title, pid_t child,
                                                        Clock::duration timeout, bool& childExited) {
  childExited = false;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != MapNotify) continue;
      const auto mapped = Clock::now();
      if (titleOf(event.xmap.window) == title) return mapped;
    }
    int status = 0;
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
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace quelba::bench
