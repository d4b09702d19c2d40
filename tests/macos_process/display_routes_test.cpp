// Who owns a window when the display is reached another way than through the
// server's own socket: over TCP, where the server knows no client's pid, and
// through a forwarder (as ssh forwards X), where the server knows every
// forwarded client by the forwarder's pid.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "eventually.h"
#include "macos/process_manager.h"
#include "x_forwarder.h"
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
using quelba::test::RelayListening;
using quelba::test::TestDisplay;
using quelba::test::typeOf;
using quelba::test::XForwarder;
using quelba::test::XvfbSession;

enum class Way { ServerSocket, Tcp, ForwarderSocket, ForwarderPort };

struct Route {
  const char* name;
  Way caller;            // how this process reaches the display
  Way program;           // how the window's program reaches it
  bool namesABystander;  // the window names a process without a connection to the display, not its program
  bool owned;            // whether the window is the process it names
};

const Route kRoutes[] = {
    {"AProgramOverTcp", Way::ServerSocket, Way::Tcp, false, true},
    {"CallerOverTcp", Way::Tcp, Way::ServerSocket, false, true},
    {"BothOverTcp", Way::Tcp, Way::Tcp, false, true},
    {"BothThroughAForwardersSocket", Way::ForwarderSocket, Way::ForwarderSocket, false, true},
    {"BothThroughAForwardersPort", Way::ForwarderPort, Way::ForwarderPort, false, true},
    {"AProgramPastTheForwarder", Way::ForwarderSocket, Way::ServerSocket, false, false},
    {"AForwardedWindowNamingAProcessWithoutAConnection", Way::ForwarderSocket, Way::ForwarderSocket, true, false},
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

class DisplayRoutes : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    session_.emplace(kNoWindowManager, XvfbSession::Listening::AlsoTcp);
    if (session_->state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session_->problem();
    ASSERT_EQ(session_->state(), XvfbSession::State::Running) << session_->problem();
  }

  // What DISPLAY names to reach the server that way; empty when it cannot.
  std::string display(Way way) {
    switch (way) {
      case Way::ServerSocket:
        return session_->display();
      case Way::Tcp:
        return session_->tcpDisplay();
      case Way::ForwarderSocket:
        return forwarder(socketForwarder_, RelayListening::UnixSocket);
      case Way::ForwarderPort:
        return forwarder(portForwarder_, RelayListening::Tcp);
    }
    return {};
  }

  std::optional<XvfbSession> session_;

 private:
  std::string forwarder(std::unique_ptr<XForwarder>& forwarder, RelayListening listening) {
    if (!forwarder) forwarder = std::make_unique<XForwarder>(session_->display(), listening);
    EXPECT_TRUE(forwarder->running()) << forwarder->problem();
    return forwarder->display();
  }

  std::unique_ptr<XForwarder> socketForwarder_, portForwarder_;
};

ProcessSerialNumber serialNumberOf(const ChildProcess& child) {
  ProcessSerialNumber psn{};
  EXPECT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
  return psn;
}

// Nothing is ours that we did not make, and a window is the process it names
// only where the server, or the kernel, can vouch for that.
TEST_P(DisplayRoutes, AWindowIsTheProcessItNamesOnlyWhereThatCanBeTold) {
  const Route& route = GetParam();
  auto bystander = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(bystander.waitReady());
  const std::string programDisplay = display(route.program);
  const std::string callerDisplay = display(route.caller);
  ASSERT_FALSE(programDisplay.empty() || callerDisplay.empty());
  std::optional<ChildProcess> program;
  {
    const Environment through(programDisplay, std::nullopt);
    std::vector<std::string> arguments{"window", "routed", ""};
    if (route.namesABystander) arguments.push_back(std::to_string(bystander.pid()));
    program.emplace(ChildProcess::helper(arguments));
  }
  ASSERT_TRUE(program->waitReady());
  const ProcessSerialNumber bystanderPsn = serialNumberOf(bystander);
  const ProcessSerialNumber programPsn = serialNumberOf(*program);
  const ProcessSerialNumber& named = route.namesABystander ? bystanderPsn : programPsn;
  const ProcessSerialNumber& other = route.namesABystander ? programPsn : bystanderPsn;
  TestDisplay test(session_->display().c_str());
  ASSERT_NE(test.display, nullptr);
  const Window window = test.find("routed");
  ASSERT_NE(window, static_cast<Window>(None));

  const Environment caller(callerDisplay, std::nullopt);
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  EXPECT_EQ(typeOf(me), kProcessTypeBackgroundOnly) << "this process has no window";
  EXPECT_FALSE(IsProcessVisible(&me));
  EXPECT_EQ(ShowHideProcess(&me, false), appIsDaemon) << "hiding this process";
  EXPECT_EQ(SetFrontProcess(&me), appIsDaemon) << "bringing this process forward";
  EXPECT_EQ(typeOf(other), kProcessTypeBackgroundOnly);
  EXPECT_EQ(ShowHideProcess(&other, false), appIsDaemon);
  EXPECT_TRUE(test.viewable(window)) << "the window stays as it was";

  if (route.owned) {
    EXPECT_EQ(typeOf(named), kProcessTypeApplication);
    EXPECT_TRUE(IsProcessVisible(&named));
    EXPECT_EQ(TransformProcessType(&named, kProcessTransformToForegroundApplication), noErr);
    ASSERT_EQ(SetFrontProcess(&named), noErr);
    EXPECT_TRUE(eventually([&] { return isFront(named); }));
    ASSERT_EQ(ShowHideProcess(&named, false), noErr);
    EXPECT_FALSE(test.viewable(window));
    EXPECT_FALSE(IsProcessVisible(&named));
    ASSERT_EQ(ShowHideProcess(&named, true), noErr);
    EXPECT_TRUE(test.viewable(window));
  } else {
    EXPECT_EQ(typeOf(named), kProcessTypeBackgroundOnly);
    EXPECT_FALSE(IsProcessVisible(&named));
    EXPECT_EQ(ShowHideProcess(&named, false), appIsDaemon);
    EXPECT_TRUE(test.viewable(window));
  }
}

INSTANTIATE_TEST_SUITE_P(Xvfb, DisplayRoutes, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
