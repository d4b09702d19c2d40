// Under a window manager: after a check the checker's window is the active
// one, even when another program's window had the focus before the drop.
#include <gtest/gtest.h>

#include "checker_shot.h"
#include "desktop_fixture.h"

namespace quelba::e2e {
namespace {

class FrontAfterDropTest : public DesktopTest {
protected:
  test::XvfbSession::WindowManager windowManager() const override {
    return test::XvfbSession::WindowManager::Openbox;
  }
};

TEST_F(FrontAfterDropTest, DropMakesTheCheckerTheActiveWindow) {
  // Another program's window, mapped last, takes the focus.
  test::ChildProcess other =
      test::ChildProcess::helper({"window", "other program"});
  ASSERT_TRUE(other.waitReady());
  ASSERT_TRUE(pollUntil([&] { return activeWindowPid() == other.pid(); }, 5s))
      << "the other window never became active";

  TemporaryFolder folder;
  ASSERT_NO_FATAL_FAILURE(dropOnChecker(folder.file("plain.txt")));

  const bool front =
      pollUntil([&] { return activeWindowPid() == checkerPid(); }, 10s, 100ms);
  runTool("import", {"-window", "root",
                     (shotFolder() / "front-after-drop.png").string()});
  const auto pid = activeWindowPid();
  EXPECT_TRUE(front) << "the active window belongs to pid "
                     << (pid ? std::to_string(*pid) : "none")
                     << ", not to the checker (" << checkerPid() << ")";
  // Its main window, not some dialog of the checker's (an error message
  // would be a window of the same process).
  EXPECT_EQ(activeWindow(), checkerWindow());
}

} // namespace
} // namespace quelba::e2e
