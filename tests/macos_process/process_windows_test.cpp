// Front-most, hidden and shown, through a real X server; and what the same
// calls answer when there is none.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "eventually.h"
#include "macos/process_manager.h"
#include "macos/testing.h"
#include "serial_number_matchers.h"
#include "xvfb_session.h"

// Named before Xlib's macro None hides the enumerator.
constexpr auto kNoWindowManager = quelba::test::XvfbSession::WindowManager::None;

// Xlib's macros (None, Bool, ...) after every C++ header that could meet them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using quelba::test::ChildProcess;
using quelba::test::eventually;
using quelba::test::XvfbSession;
using namespace std::chrono_literals;

bool isFront(const ProcessSerialNumber& psn) {
  ProcessSerialNumber front{};
  return GetFrontProcess(&front) == noErr && front == psn;
}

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

OSType typeOf(const ProcessSerialNumber& psn) {
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  return GetProcessInformation(&psn, &info) == noErr ? info.processType : 0;
}

// The record's type follows windows that come, change hands and go, also
// after it has been asked for once (and the answer kept).
TEST_P(OnXServer, TypeFollowsWindowsThatComeChangeHandsAndGo) {
  const auto other = start(children_, {"sleep"});
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  EXPECT_EQ(typeOf(me), kProcessTypeBackgroundOnly);
  EXPECT_EQ(typeOf(other), kProcessTypeBackgroundOnly);

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
  const auto own = [&](const ProcessSerialNumber& psn) {
    pid_t pid = 0;
    ASSERT_EQ(GetProcessPID(&psn, &pid), noErr);
    const unsigned long value = static_cast<unsigned long>(pid);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XMapWindow(display, window);
    XSync(display, False);
  };
  own(me);
  EXPECT_TRUE(eventually([&] { return typeOf(me) == kProcessTypeApplication; }));
  own(other);
  EXPECT_TRUE(eventually([&] { return typeOf(other) == kProcessTypeApplication; }));
  EXPECT_EQ(typeOf(me), kProcessTypeBackgroundOnly);
  XDestroyWindow(display, window);
  XSync(display, False);
  EXPECT_TRUE(eventually([&] { return typeOf(other) == kProcessTypeBackgroundOnly; }));
  XCloseDisplay(display);
}

// An Xvfb on a display number of our choosing, far above those that
// -displayfd hands out, so that a second server can take the first one's
// number. Ended with SIGTERM, so that it removes its lock file.
struct OwnServer {
  explicit OwnServer(ChildProcess started) : process(std::move(started)) {}
  ~OwnServer() { process.killAndReap(SIGTERM); }
  ChildProcess process;
};

std::unique_ptr<OwnServer> serverOn(const std::string& display) {
  ChildProcess server(XvfbSession::findProgram("Xvfb"),
                      {display, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, true);
  const auto number = server.readLine(15s);
  if (!number || ":" + *number != display) return nullptr;
  return std::make_unique<OwnServer>(std::move(server));
}

std::unique_ptr<OwnServer> serverOnAFreeDisplay(std::string& display) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    display = ":" + std::to_string(500 + (getpid() + attempt * 37) % 400);
    if (auto server = serverOn(display)) return server;
  }
  return nullptr;
}

// DISPLAY names a server of the test's own.
class OneXConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XvfbSession::findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    server = serverOnAFreeDisplay(display);
    ASSERT_TRUE(server) << "no free display number for Xvfb";
    environment.emplace(display, std::nullopt);
  }
  std::string display;
  std::unique_ptr<OwnServer> server;
  std::optional<Environment> environment;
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
  server->process.killAndReap(SIGKILL);
  EXPECT_EQ(ShowHideProcess(&me, false), connectionInvalid);
  EXPECT_EQ(SetFrontProcess(&me), connectionInvalid);
  ProcessInfoRec mine{};
  mine.processInfoLength = sizeof mine;
  ASSERT_EQ(GetProcessInformation(&me, &mine), noErr);
  EXPECT_EQ(mine.processType, kProcessTypeBackgroundOnly);

  // A new server on the same display is reached again.
  auto second = serverOn(display);
  ASSERT_TRUE(second) << "another test took " << display;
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
