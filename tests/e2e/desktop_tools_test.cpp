// The desktop tools themselves, where a fault would make an end-to-end test
// act on the wrong window.
#include <gtest/gtest.h>

#include "child_process.h"
#include "desktop_fixture.h"

namespace quelba::e2e {
namespace {

using DesktopToolsTest = DesktopTest;

// A window is found by its process and its title both: the checker's window
// is no window of the drag source, though its title is asked for.
TEST_F(DesktopToolsTest, FindWindowWantsThePidAndTheTitleBoth) {
  TemporaryFolder folder;
  test::ChildProcess source(QUELBA_DRAG_SOURCE_PATH,
                            {folder.file("x").string()});
  ASSERT_TRUE(source.waitReady());
  const auto own = findWindow(source.pid(), "quelba drag source");
  ASSERT_TRUE(own);
  EXPECT_EQ(findWindow(source.pid(), "Quelba Checker", 1s), std::nullopt);
  EXPECT_EQ(findWindow(checkerPid(), "quelba drag source", 1s), std::nullopt);
  EXPECT_EQ(findWindow(checkerPid(), "Quelba Checker"), checkerWindow());
}

} // namespace
} // namespace quelba::e2e
