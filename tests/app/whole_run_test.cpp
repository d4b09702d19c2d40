// Whole runs of the checker, each in a process of its own: start, drops,
// File>Close and the end of the run; an exception leaving the loop; and the
// built executable started where it cannot run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

extern char** environ;

namespace {

using namespace qx;

struct ChildResult {
  int waitStatus = -1;
  std::vector<std::string> stderrLines;
};

// Runs `program` with the current environment changed by `changes` (an empty
// value unsets the variable); answers how it ended and what it wrote on
// standard error.
ChildResult runProgram(const std::string& program, const std::map<std::string, std::string>& changes) {
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!changes.count(entry.substr(0, entry.find('=')))) variables.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) variables.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  ChildResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      break;
  }
  ::close(pipeFds[0]);
  if (spawned != 0) return result;
  while (::waitpid(pid, &result.waitStatus, 0) < 0 && errno == EINTR) {
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) result.stderrLines.push_back(line);
  return result;
}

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

// Where no display can be reached the checker says so in one line, names the
// display, tells how to run it under xvfb-run, and ends with status 1, never
// with a signal (Qt itself would abort).
TEST(WholeRun, ADisplayThatCannotBeReachedEndsTheRunWithOneLine) {
  quelba::test::ScratchFolder runtime;  // holds no Wayland socket
  struct Case {
    std::map<std::string, std::string> environment;
    const char* named;
  } cases[] = {
      {{{"DISPLAY", ":99"}}, ":99"},
      {{{"DISPLAY", "no-such-host:0"}}, "no-such-host:0"},
      {{{"WAYLAND_DISPLAY", "wayland-77"}}, "wayland-77"},
      {{{"QT_QPA_PLATFORM", "xcb"}}, "xcb"},
      {{}, "DISPLAY"},  // nothing set at all
  };
  for (Case& c : cases) {
    std::map<std::string, std::string> environment = {{"DISPLAY", ""},         {"WAYLAND_DISPLAY", ""},
                                                      {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", ""},
                                                      {"WAYLAND_SOCKET", ""},  {"XDG_RUNTIME_DIR", runtime.path()}};
    for (const auto& [name, value] : c.environment) environment[name] = value;
    const ChildResult run = runProgram(QUELBA_CHECKER, environment);
    std::string all;
    for (const std::string& line : run.stderrLines) all += line + "\n";
    EXPECT_TRUE(WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 1)
        << c.named << ": wait status " << run.waitStatus << "\n"
        << all;
    ASSERT_EQ(run.stderrLines.size(), 1u) << c.named << ":\n" << all;
    EXPECT_NE(all.find(c.named), std::string::npos) << all;
    EXPECT_NE(all.find("xvfb-run -a "), std::string::npos) << all;
  }
}

}  // namespace
