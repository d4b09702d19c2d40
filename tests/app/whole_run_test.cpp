// Whole runs of the checker, each in a process of its own: start, drops,
// File>Close and the end of the run; and an exception leaving the loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QTimer>

#include "app/app_object.h"
#include "app/file_types1.h"
#include "app/main_menu_bar.h"
#include "app/regex_zqv_general.h"
#include "app/startup.h"
#include "checker_fixture.h"
#include "gui/event_dispatch.h"
#include "gui/framework_run.h"
#include "runtime/message_box.h"

namespace {

using namespace qx;

// Runs the checker as its main program does, with `duringLoop` scheduled once
// the event loop runs; answers the exit status that RuntimeExit gives.
int runChecker(const std::function<void()>& duringLoop, bool shippedPlugins = false) {
  static int argc = 1;
  static char name[] = "checker";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (shippedPlugins) {
    RuntimeInit(argc, argv, quelba::test::shippedPluginFolder());
  } else {
    const std::filesystem::path plugins = quelba::test::testPluginFolder();
    RuntimeInit(argc, argv, plugins);
    std::filesystem::remove_all(plugins);
  }
  setMessageBoxPresenter([](const String&) {});  // no modal dialogs here
  app::_BuildClassDescriptions();
  QTimer::singleShot(0, duringLoop);
  app::_Main();
  app::_ReleaseModuleObjects();
  return RuntimeExit();
}

TEST(WholeRun, ReleasesEveryObjectItMade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto liveAtStart = Object::liveObjects();
        quelba::test::ScratchFolder scratch;
        const int status = runChecker([&] {
          auto window = app::globals::Window1();
          quelba::test::dropFiles(*window, {scratch.file("marks\xEF\xBC\xA1\xE2\x84\xA6")});
          quelba::test::dropFiles(*window, {scratch.file("clean")});
          window.reset();
          app::globals::App()->_HandleMenuCommand(String("FileClose"));  // File>Close quits
        });
        const bool released = !FileTypes1::pUnknownDocument && !RegExZQVGeneral::r;
        std::exit(status == 0 && released && Object::liveObjects() == liveAtStart ? 0 : 10 + status);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WholeRun, TheDropRunsToItsEndWithTheShippedPlugIns) {
  // The process plug-in answers FrontmostZQV; without a display it cannot
  // bring the window forward, and says so only in its result code.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        quelba::test::ScratchFolder scratch;
        bool checked = false;
        const int status = runChecker(
            [&] {
              auto window = app::globals::Window1();
              quelba::test::dropFiles(*window, {scratch.file("\xEF\xBC\xA1")});
              checked = quelba::test::markStarts(*window).size() == 1;
              window.reset();
              app::globals::App()->_HandleMenuCommand(String("FileClose"));
            },
            true);
        std::exit(checked ? status : 20);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WholeRun, AnExceptionLeavingTheLoopIsReportedOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int status = runChecker([] { dispatchToHandler([] { raiseRuntime("escaped the loop"); }); });
        const bool released = !FileTypes1::pUnknownDocument;
        std::exit(released ? status : 99);
      },
      ::testing::ExitedWithCode(1), "unhandled RuntimeException: escaped the loop");
}

}  // namespace
