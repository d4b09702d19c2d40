// What the window tests share: DISPLAY and WAYLAND_DISPLAY set for a while,
// the answers that tell a process's windows, and a connection of the test's
// own to the display.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "macos/process_manager.h"
#include "serial_number_matchers.h"
#include "xvfb_session.h"

namespace quelba::test {
// Named before Xlib's macro None hides the enumerator.
inline constexpr auto kNoWindowManager = XvfbSession::WindowManager::None;
}  // namespace quelba::test

// Xlib's macros (None, Bool, ...) after every C++ header that could meet them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quelba::test {

// Sets the variables (unset where nothing is given) until it goes.
class Environment {
 public:
  Environment(std::optional<std::string> display, std::optional<std::string> wayland) {
    save("DISPLAY", display);
    save("WAYLAND_DISPLAY", wayland);
  }
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  void save(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline bool isFront(const ProcessSerialNumber& psn) {
  ProcessSerialNumber front{};
  return GetFrontProcess(&front) == noErr && front == psn;
}

inline OSType typeOf(const ProcessSerialNumber& psn) {
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  return GetProcessInformation(&psn, &info) == noErr ? info.processType : 0;
}

// A connection of the test's own to the display.
struct TestDisplay {
  // DISPLAY's display unless another is named.
  explicit TestDisplay(const char* name = nullptr) : display(XOpenDisplay(name)) {}
  ~TestDisplay() {
    if (display) XCloseDisplay(display);
  }
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  // The window titled `title`, searched from the root down (under a window
  // manager it sits in a frame); None when there is none.
  Window find(const std::string& title) { return findBelow(DefaultRootWindow(display), title); }

  // Whether the window is on screen: mapped, and every window above it too.
  bool viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
  }

  // Brings a window of another client forward as a pager or a click would.
  void activate(Window window, bool windowManager) {
    if (windowManager) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;  // from a pager
      XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &event);
    } else {
      XRaiseWindow(display, window);
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    XSync(display, False);
  }

  // The window that the window manager calls active, or without one the focus.
  Window front(bool windowManager) {
    Window focus = None;
    if (!windowManager) {
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      return focus;
    }
    const auto active = rootWindows("_NET_ACTIVE_WINDOW");
    return active.empty() ? None : active.front();
  }

  // Whether the window manager lists the window among those it manages, in
  // mapping order and in stacking order alike.
  bool listed(Window window) {
    for (const char* list : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"}) {
      const auto managed = rootWindows(list);
      if (std::find(managed.begin(), managed.end(), window) == managed.end()) return false;
    }
    return true;
  }

  // Whether the window manager lists the window in neither order any more.
  bool unlisted(Window window) {
    for (const char* list : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"}) {
      const auto managed = rootWindows(list);
      if (std::find(managed.begin(), managed.end(), window) != managed.end()) return false;
    }
    return true;
  }

  // A mapped top-level window of this connection, named as a toolkit names
  // its windows: `pid`, with this host as the machine it is a pid of.
  Window mapNamed(pid_t pid) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
    setPid(window, pid);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
  }

  void setPid(Window window, pid_t pid) {
    const unsigned long value = static_cast<unsigned long>(pid);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display, False);
  }

  Display* display;

 private:
  // A list of windows that the root window carries.
  std::vector<Window> rootWindows(const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      windows.assign(values, values + count);
    }
    if (data) XFree(data);
    return windows;
  }

  Window findBelow(Window parent, const std::string& title) {
    Window root = None, up = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        if (title == name) found = children[i];
        XFree(name);
      }
      if (found == None) found = findBelow(children[i], title);
    }
    if (children) XFree(children);
    return found;
  }
};

}  // namespace quelba::test
