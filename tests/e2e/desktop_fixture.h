// A test on a private X server with the real checker running on it: the
// server (and, when asked, a window manager) is started for each test, the
// checker from the build folder with its real plug-ins, and files are dropped
// on it from the drag source through the X server's drag and drop.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "desktop_tools.h"
#include "xvfb_session.h"

namespace quelba::e2e {

class DesktopTest : public ::testing::Test {
protected:
  // The window manager that this suite runs under.
  virtual test::XvfbSession::WindowManager windowManager() const {
    return test::XvfbSession::WindowManager::None;
  }

  // Skips when a tool is missing; starts the server and the checker and
  // waits until the checker's window takes drops.
  void SetUp() override;

  // Drags the file from a new drag source and drops it on the checker's
  // window; fails the test when the drag source does not see its drop taken.
  void dropOnChecker(const std::filesystem::path &file);

  pid_t checkerPid() const { return checker_->pid(); }
  unsigned long checkerWindow() const { return checkerWindow_; }
  bool checkerRunning() const { return checker_->running(); }
  // The checker's wait status once it has exited, or nothing after the bound.
  std::optional<int> waitCheckerExit(std::chrono::milliseconds bound) {
    return checker_->waitExit(bound);
  }

private:
  TemporaryFolder runtime_; // a private XDG_RUNTIME_DIR, as Qt wants one
  std::optional<EnvironmentOverride> environment_;
  std::unique_ptr<test::XvfbSession> desktop_;
  std::unique_ptr<test::ChildProcess> checker_;
  // Kept until the end of the test: the checker fetches the dropped data from
  // it after the drag has ended.
  std::unique_ptr<test::ChildProcess> dragSource_;
  unsigned long checkerWindow_ = 0;
};

} // namespace quelba::e2e
