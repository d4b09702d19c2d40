// Front-most, hidden and shown, through a real X server; and what the same
// calls answer when there is none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "eventually.h"
#include "macos/process_manager.h"
#include "macos/testing.h"
#include "pid_namespace.h"
#include "serial_number_matchers.h"
#include "xvfb_session.h"

// Brings Xlib, whose macros (None, Bool, ...) must come after every C++
// header that could meet them.
#include "windows_fixture.h"

namespace {

using quelba::test::ChildProcess;
using quelba::test::Environment;
using quelba::test::eventually;
using quelba::test::isFront;
using quelba::test::kNoWindowManager;
using quelba::test::TestDisplay;
using quelba::test::typeOf;
using quelba::test::XvfbSession;
using namespace std::chrono_literals;

TEST(WithoutDisplay, WindowCallsAnswerAnErrorAndNothingPretends) {
  auto child = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(child.waitReady());
  ProcessSerialNumber psn{};
  ASSERT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
  struct Case {
    const char* what;
    std::optional<std::string> display, wayland;
  };
  const Case cases[] = {
      {"no DISPLAY", std::nullopt, std::nullopt},
      {"a Wayland session without X", std::nullopt, "wayland-0"},
      {"a display nobody serves", ":4711", std::nullopt},
      {"an empty DISPLAY", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Environment environment(c.display, c.wayland);
    ProcessSerialNumber front{1, 1};
    EXPECT_EQ(GetFrontProcess(&front), connectionInvalid);
    EXPECT_EQ(SetFrontProcess(&psn), connectionInvalid);
    EXPECT_EQ(SetFrontProcessWithOptions(&psn, kSetFrontProcessFrontWindowOnly), connectionInvalid);
    EXPECT_EQ(ShowHideProcess(&psn, false), connectionInvalid);
    EXPECT_EQ(ShowHideProcess(&psn, true), connectionInvalid);
    EXPECT_EQ(TransformProcessType(&psn, kProcessTransformToForegroundApplication), connectionInvalid);
    EXPECT_FALSE(IsProcessVisible(&psn));
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    ASSERT_EQ(GetProcessInformation(&psn, &info), noErr) << "the record needs no display";
    EXPECT_EQ(info.processType, kProcessTypeBackgroundOnly);
    EXPECT_NE(info.processMode & modeOnlyBackground, 0u);
  }
  EXPECT_TRUE(child.running());
}

class OnXServer : public ::testing::TestWithParam<XvfbSession::WindowManager> {
 protected:
  void SetUp() override {
    session_.emplace(GetParam());
    if (session_->state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session_->problem();
    ASSERT_EQ(session_->state(), XvfbSession::State::Running) << session_->problem();
  }
  ProcessSerialNumber start(std::vector<ChildProcess>& into, const std::vector<std::string>& arguments) {
    into.push_back(ChildProcess::helper(arguments));
    EXPECT_TRUE(into.back().waitReady());
    ProcessSerialNumber psn{};
    EXPECT_EQ(GetProcessForPID(into.back().pid(), &psn), noErr);
    return psn;
  }
  void TearDown() override {
    children_.clear();  // before the server goes
    session_.reset();
  }
  std::optional<XvfbSession> session_;
  std::vector<ChildProcess> children_;
};

TEST_P(OnXServer, WindowedProcessComesToTheFront) {
  const auto first = start(children_, {"window", "first"});
  const auto second = start(children_, {"window", "second"});
  const auto windowless = start(children_, {"sleep"});

  ASSERT_EQ(SetFrontProcess(&first), noErr);
  EXPECT_TRUE(eventually([&] { return isFront(first); }));
  ASSERT_EQ(SetFrontProcess(&second), noErr);
  EXPECT_TRUE(eventually([&] { return isFront(second); }));
  ASSERT_EQ(SetFrontProcessWithOptions(&first, kSetFrontProcessFrontWindowOnly), noErr);
  EXPECT_TRUE(eventually([&] { return isFront(first); }));
  EXPECT_EQ(SetFrontProcessWithOptions(&first, 2), paramErr);

  EXPECT_EQ(SetFrontProcess(&windowless), appIsDaemon);
  EXPECT_TRUE(isFront(first)) << "a refused call changes nothing";

  struct Case {
    const ProcessSerialNumber* psn;
    OSType type;
    OSStatus transform;
  };
  for (const Case& c :
       {Case{&first, kProcessTypeApplication, noErr}, Case{&windowless, kProcessTypeBackgroundOnly, appIsDaemon}}) {
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    ASSERT_EQ(GetProcessInformation(c.psn, &info), noErr);
    EXPECT_EQ(info.processType, c.type);
    EXPECT_EQ(TransformProcessType(c.psn, kProcessTransformToForegroundApplication), c.transform);
  }
  EXPECT_EQ(TransformProcessType(&first, 2), paramErr);
}

TEST_P(OnXServer, HiddenProcessIsNotVisibleUntilShownOrBroughtForward) {
  const auto shy = start(children_, {"window", "shy"});
  const auto other = start(children_, {"window", "other"});
  const auto windowless = start(children_, {"sleep"});
  EXPECT_TRUE(eventually([&] { return IsProcessVisible(&shy) && IsProcessVisible(&other); }));
  EXPECT_FALSE(IsProcessVisible(&windowless));

  ASSERT_EQ(ShowHideProcess(&shy, false), noErr);
  EXPECT_TRUE(eventually([&] { return !IsProcessVisible(&shy); }));
  EXPECT_TRUE(IsProcessVisible(&other)) << "only the named process hides";
  EXPECT_EQ(ShowHideProcess(&shy, false), noErr) << "hiding twice is harmless";

  ASSERT_EQ(ShowHideProcess(&shy, true), noErr);
  EXPECT_TRUE(eventually([&] { return IsProcessVisible(&shy); }));

  ASSERT_EQ(ShowHideProcess(&shy, false), noErr);
  EXPECT_TRUE(eventually([&] { return !IsProcessVisible(&shy); }));
  ASSERT_EQ(SetFrontProcess(&shy), noErr);
  EXPECT_TRUE(eventually([&] { return IsProcessVisible(&shy) && isFront(shy); }))
      << "bringing a hidden process forward shows it";

  EXPECT_EQ(ShowHideProcess(&windowless, false), appIsDaemon);
  EXPECT_EQ(ShowHideProcess(&windowless, true), appIsDaemon);
}

TEST_P(OnXServer, WindowsOfAnotherMachineAreNotAProcessOfOurs) {
  // The pid on a remote client's window names a process over there.
  const auto remote = start(children_, {"window", "remote", "elsewhere.invalid"});
  EXPECT_EQ(TransformProcessType(&remote, kProcessTransformToForegroundApplication), appIsDaemon);
  EXPECT_FALSE(IsProcessVisible(&remote));
  EXPECT_EQ(SetFrontProcess(&remote), appIsDaemon);
  EXPECT_EQ(ShowHideProcess(&remote, false), appIsDaemon);
}

TEST_P(OnXServer, ClosedWindowsLeaveNoFrontProcessBehind) {
  const auto lonely = start(children_, {"window", "lonely"});
  ASSERT_EQ(SetFrontProcess(&lonely), noErr);
  ASSERT_TRUE(eventually([&] { return isFront(lonely); }));
  children_.clear();
  EXPECT_FALSE(IsProcessVisible(&lonely));
  EXPECT_EQ(SetFrontProcess(&lonely), procNotFound);
  EXPECT_TRUE(eventually([&] {
    ProcessSerialNumber front{};
    const OSErr result = GetFrontProcess(&front);
    return result == procNotFound || (result == noErr && !(front == lonely));
  }));
}


// The record's type follows windows that come and go and gain or lose the
// mark of a top-level window, also after it has been asked for once.
TEST_P(OnXServer, TypeFollowsWindowsThatComeAndGo) {
  const auto windowless = start(children_, {"sleep"});
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  EXPECT_EQ(typeOf(me), kProcessTypeBackgroundOnly);
  EXPECT_EQ(typeOf(windowless), kProcessTypeBackgroundOnly);

  TestDisplay test;
  ASSERT_NE(test.display, nullptr);
  const Window window = XCreateSimpleWindow(test.display, DefaultRootWindow(test.display), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(test.display, window);
  XSync(test.display, False);
  pid_t myPid = 0;
  ASSERT_EQ(GetProcessPID(&me, &myPid), noErr);
  test.setPid(window, myPid);
  EXPECT_TRUE(eventually([&] { return typeOf(me) == kProcessTypeApplication; }));
  XDeleteProperty(test.display, window, XInternAtom(test.display, "_NET_WM_PID", False));
  XSync(test.display, False);
  EXPECT_TRUE(eventually([&] { return typeOf(me) == kProcessTypeBackgroundOnly; }));
  test.setPid(window, myPid);
  EXPECT_TRUE(eventually([&] { return typeOf(me) == kProcessTypeApplication; }));
  XDestroyWindow(test.display, window);
  XSync(test.display, False);
  EXPECT_TRUE(eventually([&] { return typeOf(me) == kProcessTypeBackgroundOnly; }));

  const auto windowed = start(children_, {"window", "comes"});
  EXPECT_TRUE(eventually([&] { return typeOf(windowed) == kProcessTypeApplication; }));
  EXPECT_EQ(typeOf(windowless), kProcessTypeBackgroundOnly);
}

// A window is its client's, whatever pid its _NET_WM_PID names: a client in
// another pid namespace names a pid of its own namespace, which here is a
// bystander's or this process's own.
TEST_P(OnXServer, AWindowBelongsToItsClientNotToThePidItNames) {
  const bool windowManager = GetParam() != kNoWindowManager;
  std::vector<ChildProcess> bystanders;
  const auto bystander = start(bystanders, {"sleep"});
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  struct Case {
    const char* what;
    const ProcessSerialNumber* named;
    pid_t pid;
  };
  const Case cases[] = {{"a bystander's pid", &bystander, bystanders.back().pid()}, {"our own pid", &me, getpid()}};
  TestDisplay test;
  ASSERT_NE(test.display, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string title = std::string("foreign ") + c.what;
    const auto foreign = start(children_, {"window", title, "", std::to_string(c.pid)});
    const Window window = test.find(title);
    ASSERT_NE(window, static_cast<Window>(None));
    test.activate(window, windowManager);

    EXPECT_TRUE(eventually([&] { return isFront(foreign); })) << "the window is its client's";
    ProcessSerialNumber front{};
    if (GetFrontProcess(&front) == noErr) {
      EXPECT_FALSE(front == *c.named);
      // Ending what it answers reaches none but the window's own process.
      pid_t frontPid = 0;
      if (GetProcessPID(&front, &frontPid) == noErr && frontPid == bystanders.back().pid() &&
          KillProcess(&front) == noErr)
        bystanders.back().waitExit(10s);
    }
    EXPECT_TRUE(bystanders.back().running()) << "the bystander lives";

    EXPECT_FALSE(IsProcessVisible(c.named));
    EXPECT_EQ(typeOf(*c.named), kProcessTypeBackgroundOnly);
    EXPECT_EQ(TransformProcessType(c.named, kProcessTransformToForegroundApplication), appIsDaemon);
    EXPECT_EQ(SetFrontProcess(c.named), appIsDaemon);
    EXPECT_EQ(ShowHideProcess(c.named, false), appIsDaemon);
    EXPECT_TRUE(IsProcessVisible(&foreign)) << "hiding the named process leaves the window alone";
    EXPECT_EQ(typeOf(foreign), kProcessTypeApplication);
    children_.clear();
  }
}

// Every call looks at the windows as they are when it begins, however soon
// after another: a window mapped, with its properties set, before a call is
// seen by it; one destroyed before it is not. (A window manager lists a
// window a moment after it is mapped or destroyed: the test waits for that.)
TEST_P(OnXServer, EveryCallSeesTheWindowsAsTheyAreWhenItBegins) {
  const bool windowManager = GetParam() != kNoWindowManager;
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  TestDisplay test;
  ASSERT_NE(test.display, nullptr);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(typeOf(me), kProcessTypeBackgroundOnly);
    const Window window = test.mapNamed(getpid());
    if (windowManager) {
      ASSERT_TRUE(eventually([&] { return test.listed(window) && test.viewable(window); }));
    }
    EXPECT_EQ(typeOf(me), kProcessTypeApplication);
    EXPECT_TRUE(IsProcessVisible(&me));
    XDestroyWindow(test.display, window);
    XSync(test.display, False);
    if (windowManager) {
      ASSERT_TRUE(eventually([&] { return test.unlisted(window); }));
    }
    EXPECT_EQ(typeOf(me), kProcessTypeBackgroundOnly);
    EXPECT_FALSE(IsProcessVisible(&me));
  }

  // A program started right after a call is seen once its window is mapped.
  ASSERT_EQ(typeOf(me), kProcessTypeBackgroundOnly);
  const auto windowed = start(children_, {"window", "comes at once"});
  if (windowManager) {
    ASSERT_TRUE(eventually([&] { return test.listed(test.find("comes at once")); }));
  }
  EXPECT_EQ(typeOf(windowed), kProcessTypeApplication);
  EXPECT_TRUE(IsProcessVisible(&windowed));
}

// Between calls the connection watches nothing, so an idle caller leaves the
// server no events to keep for it, however often the windows change.
TEST_P(OnXServer, AnIdleCallerLeavesTheServerNoEventsToKeep) {
  const auto windowed = start(children_, {"window", "busy"});
  EXPECT_EQ(typeOf(windowed), kProcessTypeApplication);
  EXPECT_TRUE(IsProcessVisible(&windowed));

  TestDisplay test;
  ASSERT_NE(test.display, nullptr);
  const Window window = test.find("busy");
  ASSERT_NE(window, static_cast<Window>(None));
  for (int change = 0; change < 20000; ++change) XStoreName(test.display, window, ("busy " + std::to_string(change)).c_str());
  for (int round = 0; round < 20; ++round) {
    XDestroyWindow(test.display,
                   XCreateSimpleWindow(test.display, DefaultRootWindow(test.display), 0, 0, 5, 5, 0, 0, 0));
  }
  XSync(test.display, False);

  const unsigned long before = ProcessManagerXEventsReadForTesting();
  EXPECT_EQ(typeOf(windowed), kProcessTypeApplication);
  EXPECT_TRUE(IsProcessVisible(&windowed));
  EXPECT_EQ(ProcessManagerXEventsReadForTesting() - before, 0u) << "events the server kept for the idle connection";
}


// The pid of a process in the innermost pid namespace it belongs to.
pid_t innermostPid(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("NSpid:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    pid_t last = 0;
    for (pid_t field = 0; fields >> field;) last = field;
    return last;
  }
  return 0;
}

// A body of runInNewPidNamespace on a thread of its own, so that the test
// acts while it waits in the namespace: it tells the test a line once it is
// ready and waits until the test lets it go.
class NamespaceBody {
 public:
  explicit NamespaceBody(std::function<std::string(const std::function<void(const std::string&)>& ready)> body) {
    if (pipe2(toTest_, O_CLOEXEC) != 0 || pipe2(toBody_, O_CLOEXEC) != 0) return;
    runner_ = std::thread([this, body] {
      run_ = quelba::test::runInNewPidNamespace([this, body] {
        const std::string answer = body([this](const std::string& line) {
          const std::string text = line + "\n";
          if (write(toTest_[1], text.data(), text.size()) < 0) return;
          char go = 0;
          while (read(toBody_[0], &go, 1) < 0 && errno == EINTR) {
          }
        });
        return answer;
      });
      done_ = true;
    });
  }
  ~NamespaceBody() { finish(); }

  // The body's ready line; nothing when it ended (or skipped) first.
  std::optional<std::string> readyLine() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done_ && std::chrono::steady_clock::now() < deadline) {
      pollfd readable{toTest_[0], POLLIN, 0};
      if (poll(&readable, 1, 100) <= 0) continue;
      char c = 0;
      if (read(toTest_[0], &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return std::nullopt;
  }
  // Lets the body go on and waits until it has ended.
  const quelba::test::NamespaceRun& finish() {
    if (runner_.joinable()) {
      const char go = 'g';
      if (write(toBody_[1], &go, 1) < 0) {
      }
      runner_.join();
      for (int fd : {toTest_[0], toTest_[1], toBody_[0], toBody_[1]}) close(fd);
    }
    return run_;
  }

 private:
  int toTest_[2] = {-1, -1};
  int toBody_[2] = {-1, -1};
  std::atomic<bool> done_{false};
  quelba::test::NamespaceRun run_;
  std::thread runner_;
};

// A sandboxed client (another pid namespace on the same X server) writes its
// namespace's pid into _NET_WM_PID; here that pid is a bystander's.
TEST(InAnotherPidNamespace, AWindowThereIsNeverTheBystanderOnItsPidHere) {
  XvfbSession session(XvfbSession::WindowManager::Openbox);
  if (session.state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session.problem();
  ASSERT_EQ(session.state(), XvfbSession::State::Running) << session.problem();
  auto bystander = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(bystander.waitReady());
  ProcessSerialNumber bystanderPsn{};
  ASSERT_EQ(GetProcessForPID(bystander.pid(), &bystanderPsn), noErr);
  const pid_t shared = bystander.pid();

  NamespaceBody body([shared](const auto& ready) -> std::string {
    if (!quelba::test::setNextPid(shared)) return std::string("ns_last_pid: ") + std::strerror(errno);
    auto window = ChildProcess::helper({"window", "namespaced"});
    if (!window.waitReady()) return "the window did not come";
    ready(std::to_string(window.pid()));
    return "ended";
  });
  const auto line = body.readyLine();
  if (!line) {
    const auto& run = body.finish();
    QUELBA_SKIP_OR_FAIL_WITHOUT_NAMESPACE(run, "for a window program with the bystander's pid");
    FAIL() << run.output;
  }
  ASSERT_EQ(*line, std::to_string(shared)) << "the namespace's window program did not get the bystander's pid";

  TestDisplay test;
  ASSERT_NE(test.display, nullptr);
  const Window window = test.find("namespaced");
  ASSERT_NE(window, static_cast<Window>(None));
  test.activate(window, true);
  ASSERT_TRUE(eventually([&] { return test.front(true) == window; }));

  ProcessSerialNumber front{};
  pid_t frontPid = 0;
  if (GetFrontProcess(&front) == noErr) {
    ASSERT_EQ(GetProcessPID(&front, &frontPid), noErr);
  }
  EXPECT_NE(frontPid, shared) << "the front process is the bystander";
  EXPECT_EQ(innermostPid(frontPid), shared) << "the front process is the window's own, pid " << frontPid;
  // Ending what it answers reaches none but the window's own process.
  if (frontPid == shared && KillProcess(&front) == noErr) bystander.waitExit(10s);
  EXPECT_TRUE(bystander.running()) << "the bystander lives";
  EXPECT_FALSE(IsProcessVisible(&bystanderPsn));
  EXPECT_EQ(SetFrontProcess(&bystanderPsn), appIsDaemon);
  EXPECT_EQ(ShowHideProcess(&bystanderPsn, false), appIsDaemon);
  EXPECT_EQ(body.finish().output, "ended");
}

// Where the X server's pids are those of another pid namespace, only this
// process's own windows are tied to it: the pid a window names, or the pid
// the server gives, means another process or none here.
TEST(InAnotherPidNamespace, BesideAServerOutsideOnlyOurOwnWindowsAreOurs) {
  XvfbSession session;
  if (session.state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session.problem();
  ASSERT_EQ(session.state(), XvfbSession::State::Running) << session.problem();
  const auto run = quelba::test::runInNewPidNamespace([]() -> std::string {
    auto sleeper = ChildProcess::helper({"sleep"});
    auto foreign = ChildProcess::helper({"window", "names the sleeper", "", std::to_string(sleeper.pid())});
    if (!sleeper.waitReady() || !foreign.waitReady()) return "the children did not come";
    TestDisplay own;
    if (!own.display) return "no display";
    own.mapNamed(getpid());
    std::ostringstream seen;
    for (const pid_t process : {getpid(), sleeper.pid(), foreign.pid()}) {
      ProcessSerialNumber psn{};
      seen << (GetProcessForPID(process, &psn) == noErr && IsProcessVisible(&psn) ? 1 : 0);
    }
    return seen.str();
  });
  QUELBA_SKIP_OR_FAIL_WITHOUT_NAMESPACE(run, "to stand beside a server outside it");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.output, "100") << "visible: this process, the sleeper that a window names, that window's client";
}

// A program that opened its connection, forked and exited (to go to the
// background) leaves its child holding the connection and the window, and
// its pid, which the server still gives for that client, to whichever
// process comes next. The newcomer holds no connection to the display: the
// window is not its own to tell about, hide or show.
TEST(InAPidNamespaceOfItsOwn, AWindowHandedDownIsNotTheNewcomersOnTheOpenersPid) {
  const auto run = quelba::test::runInNewPidNamespace([]() -> std::string {
    XvfbSession session;
    if (session.state() != XvfbSession::State::Running) return "no X server: " + session.problem();
    auto opener = ChildProcess::helper({"window-handed-down", "handed down"});
    const auto holder = opener.readLine(10s);
    if (!holder || holder->rfind("holder ", 0) != 0) return "the program did not hand its window down";
    const pid_t openerPid = opener.pid();
    if (!opener.waitExit(10s)) return "the program did not exit";
    if (!quelba::test::setNextPid(openerPid)) return std::string("ns_last_pid: ") + std::strerror(errno);
    auto newcomer = ChildProcess::helper({"sleep"});
    if (!newcomer.waitReady() || newcomer.pid() != openerPid) return "the newcomer did not get the program's pid";
    ProcessSerialNumber psn{};
    if (GetProcessForPID(newcomer.pid(), &psn) != noErr) return "the newcomer is not found";
    TestDisplay test;
    const Window window = test.find("handed down");
    if (!test.display || window == None) return "the window is not found";

    const OSType type = typeOf(psn);
    std::ostringstream seen;
    seen << "type " << (type == kProcessTypeApplication ? "APPL" : type == kProcessTypeBackgroundOnly ? "appe" : "?")
         << ", visible " << static_cast<int>(IsProcessVisible(&psn)) << ", hidden " << ShowHideProcess(&psn, false)
         << ", window viewable " << test.viewable(window);
    return seen.str();
  });
  QUELBA_SKIP_OR_FAIL_WITHOUT_NAMESPACE(run, "to give a program's pid to a newcomer");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.output, "type appe, visible 0, hidden -606, window viewable 1");
}

// A child in a new pid namespace may have its parent's pid (pid 1 of one
// namespace forks pid 1 of the next): it still opens a connection of its own
// and leaves the parent's working.
TEST(InAnotherPidNamespace, AChildWithItsParentsPidOpensItsOwnConnection) {
  XvfbSession session;
  if (session.state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session.problem();
  ASSERT_EQ(session.state(), XvfbSession::State::Running) << session.problem();
  const auto run = quelba::test::runInNewPidNamespace([]() -> std::string {
    ProcessSerialNumber front{};
    if (GetFrontProcess(&front) == connectionInvalid) return "no connection";
    const unsigned long opened = ProcessManagerXConnectionsOpenedForTesting();
    if (unshare(CLONE_NEWPID) != 0) return std::string("unshare: ") + std::strerror(errno);
    const pid_t child = fork();
    if (child == 0) {
      GetFrontProcess(&front);
      std::exit(getpid() == 1 && ProcessManagerXConnectionsOpenedForTesting() == opened + 1 ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) return "no child";
    const bool works = GetFrontProcess(&front) != connectionInvalid;
    std::ostringstream seen;
    seen << "child " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ", parent's connection "
         << (works && ProcessManagerXConnectionsOpenedForTesting() == opened ? "kept" : "lost");
    return seen.str();
  });
  QUELBA_SKIP_OR_FAIL_WITHOUT_NAMESPACE(run, "for a child with its parent's pid");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.output, "child 0, parent's connection kept");
}

// DISPLAY names a server of the test's own.
class OneXConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    session.emplace();
    if (session->state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session->problem();
    ASSERT_EQ(session->state(), XvfbSession::State::Running) << session->problem();
  }
  std::optional<XvfbSession> session;
};

TEST_F(OneXConnection, IsKeptAcrossCallsAndOpenedAgainForANewServerOnTheDisplay) {
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);

  const unsigned long before = ProcessManagerXConnectionsOpenedForTesting();
  {
    auto child = ChildProcess::helper({"window", "kept"});
    ASSERT_TRUE(child.waitReady());
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
    for (int call = 0; call < 5; ++call) {
      ProcessInfoRec info{};
      info.processInfoLength = sizeof info;
      ASSERT_EQ(GetProcessInformation(&psn, &info), noErr);
      EXPECT_EQ(info.processType, kProcessTypeApplication);
      EXPECT_TRUE(IsProcessVisible(&psn));
      EXPECT_EQ(TransformProcessType(&psn, kProcessTransformToForegroundApplication), noErr);
    }
    EXPECT_EQ(ProcessManagerXConnectionsOpenedForTesting() - before, 1u) << "one connection for every call";
  }

  // The server goes away under the open connection: the calls say so, and
  // this process goes on.
  session->killServer();
  EXPECT_EQ(ShowHideProcess(&me, false), connectionInvalid);
  EXPECT_EQ(SetFrontProcess(&me), connectionInvalid);
  ProcessInfoRec mine{};
  mine.processInfoLength = sizeof mine;
  ASSERT_EQ(GetProcessInformation(&me, &mine), noErr);
  EXPECT_EQ(mine.processType, kProcessTypeBackgroundOnly);

  // A new server on the same display is reached again.
  ASSERT_TRUE(session->restartServer()) << session->problem();
  {
    auto child = ChildProcess::helper({"window", "again"});
    ASSERT_TRUE(child.waitReady());
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
    EXPECT_TRUE(IsProcessVisible(&psn));
    EXPECT_EQ(ShowHideProcess(&psn, false), noErr);
    EXPECT_TRUE(eventually([&] { return !IsProcessVisible(&psn); }));
    EXPECT_EQ(ProcessManagerXConnectionsOpenedForTesting() - before, 2u);
  }
}

// A child made by fork shares the parent's socket: it opens its own
// connection, and ending through exit() leaves the parent's working.
TEST_F(OneXConnection, AChildAfterForkLeavesTheParentsConnectionAlone) {
  auto window = ChildProcess::helper({"window", "shared"});
  ASSERT_TRUE(window.waitReady());
  ProcessSerialNumber psn{};
  ASSERT_EQ(GetProcessForPID(window.pid(), &psn), noErr);
  ASSERT_TRUE(IsProcessVisible(&psn));
  const unsigned long before = ProcessManagerXConnectionsOpenedForTesting();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    std::exit(IsProcessVisible(&psn) && ProcessManagerXConnectionsOpenedForTesting() == before + 1 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw the window through its own connection";

  EXPECT_TRUE(IsProcessVisible(&psn));
  EXPECT_EQ(ShowHideProcess(&psn, false), noErr);
  EXPECT_EQ(ProcessManagerXConnectionsOpenedForTesting(), before) << "the parent's connection still works";
}

INSTANTIATE_TEST_SUITE_P(Xvfb, OnXServer, ::testing::Values(kNoWindowManager, XvfbSession::WindowManager::Openbox),
                         [](const auto& info) {
                           return info.param == kNoWindowManager ? std::string("NoWindowManager")
                                                                 : std::string("Openbox");
                         });

}  // namespace
