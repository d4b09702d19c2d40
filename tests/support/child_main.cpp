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
// Each mode writes "ready" on stdout once it can be acted on (the signal
// handler installed, the window mapped), so that tests never race its set-up.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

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

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sleep") return runSleep();
  if (mode == "named" && argc > 2) return prctl(PR_SET_NAME, argv[2]) == 0 ? runSleep() : 2;
  if (mode == "record-term" && argc > 2) return runRecordTerm(argv[2]);
  if (mode == "window")
    return runWindow(argc > 2 ? argv[2] : "quelba_test_child", argc > 3 ? argv[3] : nullptr,
                     argc > 4 ? argv[4] : nullptr);
  std::fprintf(stderr, "usage: %s sleep | named <name> | record-term <file> | window [title [host [pid]]]\n",
               argv[0]);
  return 64;
}
