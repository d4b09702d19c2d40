// A copy of the checker whose process plug-in was cut short, as an
// interrupted copy or download leaves it: the start names the plug-in and the
// members now missing, shows its message, and ends with status 1 once the
// message is closed, never with a signal from inside dlopen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "desktop_tools.h"
#include "xvfb_session.h"

namespace quelba::e2e {
namespace {

namespace fs = std::filesystem;

TEST(CutPlugIn, TheStartNamesItAndEndsWithStatusOne) {
  if (const std::string missing = missingTool({"Xvfb", "xdotool"});
      !missing.empty())
    GTEST_SKIP() << missing << " is not installed";
  TemporaryFolder scratch;
  const fs::path bin = scratch.path() / "bin";
  fs::copy(fs::path(QUELBA_CHECKER_PATH).parent_path(), bin,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::resize_file(bin / "Plugins" / "libZQVProcess.so", 4000);

  TemporaryFolder runtime;
  EnvironmentOverride environment(
      {{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime.path()}});
  test::XvfbSession desktop;
  ASSERT_EQ(desktop.state(), test::XvfbSession::State::Running)
      << desktop.problem();

  // Its standard error comes through the pipe of its standard output.
  test::ChildProcess checker(
      "/bin/sh", {"-c", "exec \"$0\" 2>&1", (bin / "QuelbaChecker").string()});
  std::string said;
  while (said.find("cannot start") == std::string::npos) {
    const std::optional<std::string> line = checker.readLine(30s);
    if (!line)
      break;
    said += *line + "\n";
  }
  EXPECT_NE(said.find("plug-in libZQVProcess.so not loaded: truncated"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("cannot start: no plug-in in " + (bin / "Plugins").string() +
                      " provides these members the checker needs: "
                      "\"application.FrontmostZQV as Boolean.Set\""),
            std::string::npos)
      << said;

  // The same message in a box: closing it ends the run.
  std::vector<unsigned long> windows;
  pollUntil([&] { return !(windows = visibleWindows(checker.pid())).empty(); },
            10s);
  if (!windows.empty()) {
    EXPECT_TRUE(runTool("xdotool", {"windowfocus", "--sync",
                                    std::to_string(windows.front()), "key",
                                    "Return"}));
  }
  const std::optional<int> status = checker.waitExit(10s);
  ASSERT_TRUE(status) << "the checker did not end\n" << said;
  ASSERT_TRUE(WIFEXITED(*status))
      << "the checker died of signal " << WTERMSIG(*status) << "\n" << said;
  EXPECT_EQ(WEXITSTATUS(*status), 1) << said;
}

} // namespace
} // namespace quelba::e2e
