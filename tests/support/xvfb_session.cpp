#include "xvfb_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace quelba::test {

namespace {

using namespace std::chrono_literals;

// How long the server and the window manager get to start, generous for a
// machine loaded with parallel tests; the waits end as soon as they are up.
constexpr auto kStartBound = 30s;

// Root's _NET_SUPPORTING_WM_CHECK names a window that names itself once a
// window manager has taken over.
bool windowManagerPresent(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  auto read = [&](Window on) -> Window {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window result = None;
    if (XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
      result = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return result;
  };
  const Window child = read(DefaultRootWindow(display));
  if (child == None) return false;
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const bool present = read(child) == child;
  XSync(display, False);
  XSetErrorHandler(previous);
  return present;
}

}  // namespace

std::string XvfbSession::findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

XvfbSession::XvfbSession(WindowManager windowManager, Listening listening) : listening_(listening) {
  const std::string xvfb = findProgram("Xvfb");
  if (xvfb.empty()) {
    state_ = State::NotInstalled;
    problem_ = "Xvfb is not installed";
    return;
  }
  std::string openbox;
  if (windowManager == WindowManager::Openbox) {
    openbox = findProgram("openbox");
    if (openbox.empty()) {
      state_ = State::NotInstalled;
      problem_ = "openbox is not installed";
      return;
    }
  }
  if (const char* old = std::getenv("DISPLAY")) savedDisplay_ = old;
  reservation_.emplace();
  if (!reservation_->valid()) {
    reservation_.reset();
    problem_ = "no free display number";
    return;
  }
  display_ = reservation_->display();
  if (!startServer()) return;
  setenv("DISPLAY", display_.c_str(), 1);

  if (windowManager == WindowManager::Openbox) {
    try {
      windowManager_ = std::make_unique<ChildProcess>(openbox, std::vector<std::string>{"--sm-disable"}, true);
    } catch (const std::exception& e) {
      problem_ = e.what();
      return;
    }
    if (!waitForWindowManager()) {
      problem_ = windowManager_->running() ? "openbox did not take over " + display_
                                           : "openbox exited without taking over " + display_;
      return;
    }
  }
  state_ = State::Running;
}

bool XvfbSession::startServer() {
  // -nolisten local: the reservation holds the number's abstract socket name,
  // so the server listens on the filesystem socket alone. -nolock: the
  // reservation is the lock, and a lock file of a killed server would be left
  // naming a pid that another process may get. -displayfd: Xvfb writes the
  // number to stdout once it accepts connections. -noreset: without it the
  // server resets whenever its last client leaves and refuses connections for
  // a moment, so that the next client of the test (a child, the window
  // manager) may find no server.
  const std::vector<std::string> arguments{display_,  "-displayfd", "1",
                                           "-screen", "0",          "1280x800x24",
                                           "-nolock", listening_ == Listening::AlsoTcp ? "-listen" : "-nolisten",
                                           "tcp",     "-nolisten",  "local",
                                           "-noreset"};
  try {
    server_ = std::make_unique<ChildProcess>(findProgram("Xvfb"), arguments, true);
  } catch (const std::exception& e) {
    problem_ = e.what();
    return false;
  }
  const auto number = server_->readLine(kStartBound);
  if (!number || ":" + *number != display_) {
    problem_ = "Xvfb did not start on " + display_;
    server_.reset();
    return false;
  }
  if (!waitForConnection()) {
    problem_ = server_->running() ? "cannot connect to " + display_ : "Xvfb exited on " + display_;
    return false;
  }
  return true;
}

void XvfbSession::killServer() {
  if (windowManager_) windowManager_->killAndReap(9);
  windowManager_.reset();
  if (server_) server_->killAndReap(9);
  server_.reset();
  // Its socket file stays behind; the number is still ours, so nobody else's.
  if (reservation_) unlink(reservation_->socketPath().c_str());
}

bool XvfbSession::restartServer() {
  killServer();
  if (!reservation_ || !startServer()) {
    state_ = State::Failed;
    return false;
  }
  state_ = State::Running;
  return true;
}

bool XvfbSession::waitForConnection() {
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  while (server_->running()) {
    if (Display* probe = XOpenDisplay(display_.c_str())) {
      XCloseDisplay(probe);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool XvfbSession::waitForWindowManager() {
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) return false;
  // openbox announces itself before it manages windows; a window mapped in
  // between stays unmanaged. So map probe windows until one gets framed.
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  bool managed = false;
  while (!managed && std::chrono::steady_clock::now() < deadline && windowManager_->running()) {
    if (!windowManagerPresent(display)) {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display, probe, StructureNotifyMask);
    XMapWindow(display, probe);
    XFlush(display);
    const auto probeDeadline = std::chrono::steady_clock::now() + 500ms;
    while (!managed && std::chrono::steady_clock::now() < probeDeadline) {
      XEvent event;
      if (XCheckTypedWindowEvent(display, probe, ReparentNotify, &event))
        managed = true;
      else
        std::this_thread::sleep_for(10ms);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return managed;
}

XvfbSession::~XvfbSession() {
  // The window manager goes first, so that it never sees its server vanish.
  if (windowManager_) windowManager_->killAndReap(15);
  windowManager_.reset();
  if (server_) server_->killAndReap(15);
  server_.reset();
  // The number is given up only once its server is gone.
  reservation_.reset();
  if (savedDisplay_)
    setenv("DISPLAY", savedDisplay_->c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace quelba::test
