// quelba_test_child: a small process for tests to act on.
//   sleep                 waits until killed
//   named <name>          takes <name> as its command name (the kernel keeps
//                         15 bytes of it), then waits until killed
//   record-term <file>    on SIGTERM appends "SIGTERM" to <file> and exits 0
//   window <title> [host [pid]]
//                         opens a top-level X window carrying _NET_WM_PID (its
//                         own pid unless given, as a client in another pid
//                         namespace would name one) and WM_CLIENT_MACHINE (this
//                         host unless given or empty), then waits
//   window-handed-down <title>
//                         a bare XCB client: maps a window carrying its pid and
//                         this host, forks, writes "holder <the child's pid>"
//                         and exits, leaving the child to hold the connection
//                         and the window (as a program that goes to the
//                         background does); the child waits until killed
//   forward unix|tcp <server display>
//                         relays X clients to the server (see x_relay.h)
// Each mode writes "ready" on stdout once it can be acted on (the signal
// handler installed, the window mapped), so that tests never race its set-up.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "x_relay.h"

namespace {

volatile std::sig_atomic_t termReceived = 0;

void onTerm(int) { termReceived = 1; }

void announceReady() {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
}

int runSleep() {
  announceReady();
  for (;;) pause();
}

int runRecordTerm(const char* path) {
  // SIGTERM stays blocked until sigsuspend, so it cannot arrive unrecorded.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  struct sigaction action {};
  action.sa_handler = onTerm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  announceReady();
  sigset_t waitMask = previous;
  sigdelset(&waitMask, SIGTERM);
  while (!termReceived) sigsuspend(&waitMask);
  FILE* out = std::fopen(path, "a");
  if (!out) return 2;
  std::fputs("SIGTERM\n", out);
  std::fclose(out);
  return 0;
}

int runWindow(const char* title, const char* host, const char* namedPid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("no display\n", stderr);
    return 3;
  }
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 40, 40, 320, 200, 1,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  const long pid = namedPid ? std::atol(namedPid) : static_cast<long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XStoreName(display, window, title);
  char thisHost[256] = {};
  gethostname(thisHost, sizeof thisHost - 1);
  char* machineName = const_cast<char*>(host && *host ? host : thisHost);
  XTextProperty machine{};
  if (XStringListToTextProperty(&machineName, 1, &machine)) {
    XSetWMClientMachine(display, window, &machine);
    XFree(machine.value);
  }
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  bool announced = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !announced) {
      announced = true;
      announceReady();
    }
  }
}

void setText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, const std::string& text) {
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
}

int runHandedDownWindow(const char* title) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    std::fputs("no display\n", stderr);
    return 3;
  }
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (; screenNumber > 0 && screens.rem > 0; --screenNumber) xcb_screen_next(&screens);
  const xcb_screen_t* screen = screens.data;
  const xcb_window_t window = xcb_generate_id(connection);
  const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 40, 40, 320, 200, 1,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
  const std::string pidName = "_NET_WM_PID";
  xcb_intern_atom_reply_t* pidAtom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(pidName.size()), pidName.c_str()), nullptr);
  if (!pidAtom) return 3;
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, pidAtom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
  std::free(pidAtom);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  setText(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, host);
  setText(connection, window, XCB_ATOM_WM_NAME, title);
  xcb_map_window(connection, window);
  xcb_flush(connection);
  for (;;) {
    xcb_generic_event_t* event = xcb_wait_for_event(connection);
    if (!event) return 3;
    const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
    std::free(event);
    if (mapped) break;
  }
  const pid_t holder = fork();
  if (holder < 0) return 4;
  if (holder == 0) {
    for (;;) pause();
  }
  std::printf("holder %d\n", static_cast<int>(holder));
  std::fflush(stdout);
  // Ends without a word to the server: the connection is the holder's now.
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sleep") return runSleep();
  if (mode == "named" && argc > 2) return prctl(PR_SET_NAME, argv[2]) == 0 ? runSleep() : 2;
  if (mode == "record-term" && argc > 2) return runRecordTerm(argv[2]);
  if (mode == "window-handed-down" && argc > 2) return runHandedDownWindow(argv[2]);
  if (mode == "forward" && argc > 3)
    return quelba::test::relayXConnections(
        std::string(argv[2]) == "tcp" ? quelba::test::RelayListening::Tcp : quelba::test::RelayListening::UnixSocket,
        argv[3]);
  if (mode == "window")
    return runWindow(argc > 2 ? argv[2] : "quelba_test_child", argc > 3 ? argv[3] : nullptr,
                     argc > 4 ? argv[4] : nullptr);
  std::fprintf(stderr, "usage: %s sleep | named <name> | record-term <file> | window [title [host [pid]]] | "
               "window-handed-down <title> | forward unix|tcp <server display>\n",
               argv[0]);
  return 64;
}
