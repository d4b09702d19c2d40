#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace macos::x11 {

namespace {

// Xlib reports failed requests and lost connections through process-wide
// handlers whose defaults print and exit. While one of our connections is
// open, ours record instead; the previous ones come back when it closes.
int errorCount = 0;
bool connectionLost = false;

int recordError(Display*, XErrorEvent*) {
  ++errorCount;
  return 0;
}

int recordIOError(Display*) {
  connectionLost = true;
  return 0;
}

void keepRunningAfterIOError(Display*, void*) { connectionLost = true; }

constexpr long kIconicState = 3;  // WM_STATE, ICCCM
constexpr long kSourcePager = 2;  // _NET_ACTIVE_WINDOW source indication

bool displayConfigured() {
  const char* display = std::getenv("DISPLAY");
  // A Wayland session without Xwayland has no DISPLAY at all; nothing to try.
  return display && *display;
}

}  // namespace

struct Connection::State {
  Display* display = nullptr;
  Window root = None;
  int screen = 0;
  XErrorHandler previousError = nullptr;
  XIOErrorHandler previousIOError = nullptr;
  Atom netWmPid = None, clientList = None, clientListStacking = None, activeWindow = None,
       supportingCheck = None, wmState = None, hiddenMark = None;
  std::optional<bool> windowManager;

  // One 32-bit-format property as a list of values; empty when absent.
  std::vector<unsigned long> cardinals(Window window, Atom property, Atom type, long maximum = 4096) {
    std::vector<unsigned long> values;
    if (connectionLost) return values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, maximum, False, type, &actualType,
                                          &format, &count, &after, &data);
    if (status == Success && data && format == 32 && actualType == type) {
      const auto* words = reinterpret_cast<const unsigned long*>(data);
      values.assign(words, words + count);
    }
    if (data) XFree(data);
    return values;
  }

  // A pid means something only on the machine that runs the client.
  bool fromThisMachine(Window window) {
    if (connectionLost) return false;
    XTextProperty machine{};
    if (!XGetWMClientMachine(display, window, &machine) || !machine.value) return true;  // not said: assume local
    const std::string name(reinterpret_cast<const char*>(machine.value), machine.nitems);
    XFree(machine.value);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return true;
    return name == host;
  }

  std::optional<pid_t> pidOf(Window window) {
    const auto values = cardinals(window, netWmPid, XA_CARDINAL, 1);
    if (values.empty() || values[0] == 0 || !fromThisMachine(window)) return std::nullopt;
    return static_cast<pid_t>(values[0]);
  }

  std::vector<Window> topLevelWindows() {
    std::vector<Window> windows;
    if (hasWindowManager()) {
      // Stacking order lists the bottom first; fall back to mapping order.
      auto list = cardinals(root, clientListStacking, XA_WINDOW);
      if (list.empty()) list = cardinals(root, clientList, XA_WINDOW);
      windows.assign(list.begin(), list.end());
      return windows;
    }
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!connectionLost && XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children)
      windows.assign(children, children + count);
    if (children) XFree(children);
    return windows;
  }

  bool hasWindowManager() {
    if (!windowManager) {
      // The root names a check window that names itself while a manager runs.
      bool present = false;
      const auto named = cardinals(root, supportingCheck, XA_WINDOW, 1);
      if (!named.empty() && named[0] != None) {
        const auto self = cardinals(static_cast<Window>(named[0]), supportingCheck, XA_WINDOW, 1);
        present = !self.empty() && self[0] == named[0];
      }
      windowManager = present;
    }
    return *windowManager;
  }

  std::optional<pid_t> pidWalkingUp(Window window) {
    // Toolkits may focus an inner window; the pid sits on the top-level one.
    for (int depth = 0; window != None && window != root && depth < 64 && !connectionLost; ++depth) {
      if (const auto pid = pidOf(window)) return pid;
      Window rootReturn = None, parent = None;
      Window* children = nullptr;
      unsigned int count = 0;
      const Status ok = XQueryTree(display, window, &rootReturn, &parent, &children, &count);
      if (children) XFree(children);
      if (!ok) return std::nullopt;
      window = parent;
    }
    return std::nullopt;
  }
};

std::unique_ptr<Connection> Connection::open(OSErr& error) {
  error = connectionInvalid;
  if (!displayConfigured()) return nullptr;
  auto state = std::make_unique<State>();
  errorCount = 0;
  connectionLost = false;
  state->previousError = XSetErrorHandler(recordError);
  state->previousIOError = XSetIOErrorHandler(recordIOError);
  state->display = XOpenDisplay(nullptr);
  if (!state->display) {
    XSetErrorHandler(state->previousError);
    XSetIOErrorHandler(state->previousIOError);
    return nullptr;
  }
  XSetIOErrorExitHandler(state->display, keepRunningAfterIOError, nullptr);
  state->screen = DefaultScreen(state->display);
  state->root = RootWindow(state->display, state->screen);
  auto atom = [&](const char* name) { return XInternAtom(state->display, name, False); };
  state->netWmPid = atom("_NET_WM_PID");
  state->clientList = atom("_NET_CLIENT_LIST");
  state->clientListStacking = atom("_NET_CLIENT_LIST_STACKING");
  state->activeWindow = atom("_NET_ACTIVE_WINDOW");
  state->supportingCheck = atom("_NET_SUPPORTING_WM_CHECK");
  state->wmState = atom("WM_STATE");
  state->hiddenMark = atom("_QX_HIDDEN_BY_PROCESS_MANAGER");
  error = noErr;
  return std::unique_ptr<Connection>(new Connection(std::move(state)));
}

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}

Connection::~Connection() {
  if (!connectionLost) XSync(state_->display, False);
  XCloseDisplay(state_->display);
  XSetErrorHandler(state_->previousError);
  XSetIOErrorHandler(state_->previousIOError);
}

bool Connection::hasWindowManager() { return state_->hasWindowManager(); }

std::vector<WindowId> Connection::windowsOf(pid_t pid) {
  std::vector<WindowId> mine;
  for (const Window window : state_->topLevelWindows()) {
    // A window that went away meanwhile has no pid any more and drops out.
    if (state_->pidOf(window) == pid) mine.push_back(window);
  }
  return mine;
}

std::optional<pid_t> Connection::frontPid() {
  Window front = None;
  if (hasWindowManager()) {
    const auto active = state_->cardinals(state_->root, state_->activeWindow, XA_WINDOW, 1);
    if (!active.empty()) front = static_cast<Window>(active[0]);
  } else {
    int revert = 0;
    XGetInputFocus(state_->display, &front, &revert);
    if (front == PointerRoot) front = None;
  }
  if (front == None) return std::nullopt;
  return state_->pidWalkingUp(front);
}

bool Connection::isViewable(WindowId window) {
  XWindowAttributes attributes{};
  if (connectionLost || !XGetWindowAttributes(state_->display, window, &attributes)) return false;
  return attributes.map_state == IsViewable;
}

bool Connection::isIconic(WindowId window) {
  const auto values = state_->cardinals(window, state_->wmState, state_->wmState, 2);
  return !values.empty() && static_cast<long>(values[0]) == kIconicState;
}

bool Connection::isMarkedHidden(WindowId window) {
  return !state_->cardinals(window, state_->hiddenMark, XA_CARDINAL, 1).empty();
}

void Connection::hide(WindowId window) {
  if (connectionLost) return;
  const unsigned long mark = 1;
  XChangeProperty(state_->display, window, state_->hiddenMark, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&mark), 1);
  if (hasWindowManager())
    XIconifyWindow(state_->display, window, state_->screen);
  else
    XUnmapWindow(state_->display, window);
}

void Connection::show(WindowId window) {
  if (connectionLost) return;
  XDeleteProperty(state_->display, window, state_->hiddenMark);
  // Under a window manager, mapping an iconic client asks for it back (ICCCM).
  XMapRaised(state_->display, window);
}

void Connection::activate(WindowId window) {
  if (connectionLost) return;
  XDeleteProperty(state_->display, window, state_->hiddenMark);
  if (!hasWindowManager()) {
    XMapRaised(state_->display, window);
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = state_->activeWindow;
  event.xclient.format = 32;
  event.xclient.data.l[0] = kSourcePager;
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = None;
  XSendEvent(state_->display, state_->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void Connection::focus(WindowId window) {
  if (connectionLost) return;
  XSetInputFocus(state_->display, window, RevertToParent, CurrentTime);
}

bool Connection::sync() {
  if (connectionLost) return false;
  XSync(state_->display, False);
  const bool clean = errorCount == 0 && !connectionLost;
  errorCount = 0;
  return clean;
}

}  // namespace macos::x11
