// The user closes the checker's window with its keyboard shortcut after a
// check: the application quits, cleanly (under the sanitizers, a leak or a
// fault on the way out shows as a failing exit status).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "desktop_fixture.h"

namespace quelba::e2e {
namespace {

using CloseTest = DesktopTest;

TEST_F(CloseTest, ControlWAfterACheckQuitsWithStatusZero) {
  TemporaryFolder folder;
  ASSERT_NO_FATAL_FAILURE(dropOnChecker(folder.file("\xE2\x84\xA6-ohm.txt")));
  // The keys go to the focused window: give the checker the focus first.
  ASSERT_TRUE(
      runTool("xdotool", {"windowfocus", "--sync",
                          std::to_string(checkerWindow()), "key", "ctrl+w"}));
  const auto status = waitCheckerExit(10s);
  ASSERT_TRUE(status) << "the checker did not quit";
  ASSERT_TRUE(WIFEXITED(*status))
      << "the checker died of signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

} // namespace
} // namespace quelba::e2e
