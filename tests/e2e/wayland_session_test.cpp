// A Wayland session with Xwayland beside it (WAYLAND_DISPLAY and DISPLAY both
// set) and no Qt platform chosen: the checker's window is an X window, one
// that the process plug-in can see and raise, and Qt is never asked to start
// as a Wayland client (its start-up says nothing of Wayland).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "child_process.h"
#include "desktop_tools.h"
#include "xvfb_session.h"

namespace quelba::e2e {
namespace {

TEST(WaylandSession, TheCheckerStartsOnTheXDisplay) {
  if (const std::string missing = missingTool({"Xvfb", "xdotool"});
      !missing.empty())
    GTEST_SKIP() << missing << " is not installed";
  TemporaryFolder runtime;
  test::XvfbSession desktop;
  ASSERT_EQ(desktop.state(), test::XvfbSession::State::Running)
      << desktop.problem();
  EnvironmentOverride environment({{"QT_QPA_PLATFORM", std::nullopt},
                                   {"WAYLAND_DISPLAY", "wayland-quelba"},
                                   {"XDG_SESSION_TYPE", "wayland"},
                                   {"XDG_RUNTIME_DIR", runtime.path()}});

  // Its standard error comes through the pipe of its standard output.
  test::ChildProcess checker("/bin/sh",
                             {"-c", "exec \"$0\" 2>&1", QUELBA_CHECKER_PATH});
  const std::optional<unsigned long> window =
      findWindow(checker.pid(), "Quelba Checker");
  checker.killAndReap();
  std::string said;
  while (const std::optional<std::string> line = checker.readLine(10s))
    said += *line + "\n";

  EXPECT_TRUE(window) << "the checker's window is no window of the X server:\n"
                      << said;
  std::string lower = said;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(lower.find("wayland"), std::string::npos) << said;
}

} // namespace
} // namespace quelba::e2e
