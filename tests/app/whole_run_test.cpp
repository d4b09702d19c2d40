// Whole runs of the checker, each in a process of its own: start, drops,
// File>Close and the end of the run; an exception leaving the loop; and the
// built executable started where it cannot run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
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
#include "xvfb_session.h"

extern char** environ;

namespace {

using namespace qx;

namespace fs = std::filesystem;

struct ChildResult {
  int waitStatus = -1;
  std::vector<std::string> stderrLines;
};

// Runs `program` with the current environment changed by `changes` (an empty
// value unsets the variable); answers how it ended and what it wrote on
// standard error. A child still running after a minute is killed (a program
// that started after all), so that the test fails instead of hanging.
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{pipeFds[0], POLLIN, 0};
    if (spawned != 0 || left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0) break;
    char buffer[4096];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  if (spawned != 0) return result;
  if (::waitpid(pid, &result.waitStatus, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &result.waitStatus, 0);
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) result.stderrLines.push_back(line);
  return result;
}

// A local X display number with no server: no socket, no lock file.
std::string displayWithoutServer() {
  for (int n = 4000;; ++n) {
    const std::string number = std::to_string(n);
    if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock")) return ":" + number;
  }
}

// What a run left to look at: the steps in the order they began (with
// "event loop" once the loop runs) and the message boxes it showed.
struct RunRecord {
  std::vector<std::string> steps;
  std::vector<std::string> messages;
  bool stepped(std::string_view name) const { return std::find(steps.begin(), steps.end(), name) != steps.end(); }
};

// The whole run of the checker, through its own app::run, with the plug-ins
// of `plugins` and `duringLoop` scheduled once the event loop runs; `atStep`
// hears each step too. Answers the exit status that RuntimeExit gives.
int runChecker(const std::function<void()>& duringLoop, const fs::path& plugins, RunRecord* record = nullptr,
               const std::function<void(std::string_view)>& atStep = {}) {
  static int argc = 1;
  static char name[] = "checker";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  app::setStepObserver([&](std::string_view step) {
    if (record) record->steps.emplace_back(step);
    if (step == "_BuildClassDescriptions") {
      // RuntimeInit has shown the real dialog in; no modal dialogs here.
      setMessageBoxPresenter([record](const String& text) {
        if (record) record->messages.push_back(text.utf8());
      });
    }
    if (step == "_RuntimeRun") {
      QTimer::singleShot(0, [&] {
        if (record) record->steps.emplace_back("event loop");
        duringLoop();
      });
    }
    if (atStep) atStep(step);
  });
  return app::run(argc, argv, plugins);
}

// A run with the plug-ins the tests use (the process plug-in replaced by a
// recorder), their folder removed once they are loaded.
int runChecker(const std::function<void()>& duringLoop, RunRecord* record = nullptr,
               const std::function<void(std::string_view)>& atStep = {}) {
  const fs::path plugins = quelba::test::testPluginFolder();
  return runChecker(duringLoop, plugins, record, [&](std::string_view step) {
    if (step == "_BuildClassDescriptions") fs::remove_all(plugins);
    if (atStep) atStep(step);
  });
}

void closeTheWindow() { app::globals::App()->_HandleMenuCommand(String("FileClose")); }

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
              closeTheWindow();
            },
            quelba::test::shippedPluginFolder());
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

// The run's steps in their order, each once: the class descriptions, _Main
// with _Startup's steps inside, the event loop, the releases, the exit.
void runAndCompareSteps() {
  RunRecord record;
  const int status = runChecker(closeTheWindow, &record);
  const std::vector<std::string> expected = {"RuntimeInit",
                                             "_BuildClassDescriptions",
                                             "_Main",
                                             "_Startup",
                                             "_RuntimeInitExternalClasses",
                                             "_InitPluginEntrypoints",
                                             "_InitFileTypes",
                                             "_NewAppInstance",
                                             "_ApplicationAddMenuHandlers",
                                             "_MakeDefaultView",
                                             "_RuntimeRun",
                                             "event loop",
                                             "_ReleaseModuleObjects",
                                             "RuntimeExit"};
  if (record.steps != expected) {
    for (const std::string& step : record.steps) std::fprintf(stderr, "%s\n", step.c_str());
    std::exit(10);
  }
  std::exit(status);
}

TEST(WholeRun, TheStepsComeInTheirOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runAndCompareSteps(), ::testing::ExitedWithCode(0), "");
}

// A run during which `toss` throws at the step of that name: it must end
// with the releases and the exit routine, one message box and no loop.
void runThrowingAt(const char* atStep, const std::function<void()>& toss) {
  RunRecord record;
  const int status = runChecker(closeTheWindow, &record, [&](std::string_view step) {
    if (step == atStep) toss();
  });
  const bool ended = record.messages.size() == 1 && !record.stepped("event loop") &&
                     record.stepped("_ReleaseModuleObjects") && record.steps.back() == "RuntimeExit" &&
                     !FileTypes1::pUnknownDocument && !RegExZQVGeneral::r && WindowCount() == 0;
  std::exit(ended ? status : 99);
}

struct Unusual {};

// Whatever is thrown from the run, of any kind, is reported as an unhandled
// exception (one line, one message box), and the releases and the exit
// routine still run: the exit status is 1.
TEST(WholeRun, AnyExceptionFromTheRunIsReportedAndTheRunStillEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* step;
    std::function<void()> toss;
    const char* reported;  // the line on standard error
  } cases[] = {
      {"_MakeDefaultView", [] { throw 42; }, "unhandled RuntimeException: an exception of type int was thrown"},
      {"_RuntimeRun", [] { throw Unusual{}; }, "unhandled RuntimeException: an exception of type .*Unusual was thrown"},
      {"_InitFileTypes", [] { throw std::logic_error("broken logic"); }, "unhandled RuntimeException: broken logic"},
      {"_NewAppInstance", [] { throw std::bad_alloc(); }, "unhandled OutOfMemoryException"},
      {"_ApplicationAddMenuHandlers", [] { raiseRuntime("raised"); }, "unhandled RuntimeException: raised"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(runThrowingAt(c.step, c.toss), ::testing::ExitedWithCode(1), c.reported) << c.step;
  }
}

// A run with `plugins` made by `make`: the one message must name each of
// `named`, none of `notNamed`, and the folder; no window may be made.
void runWithPlugins(const std::function<void(const fs::path&)>& make, const std::vector<std::string>& named,
                    const std::vector<std::string>& notNamed) {
  quelba::test::ScratchFolder bundle;
  const fs::path plugins = fs::path(bundle.path()) / "Plugins";
  make(plugins);
  RunRecord record;
  const int status = runChecker(closeTheWindow, plugins, &record);
  std::string problems;
  if (record.messages.size() != 1) problems += "message boxes: " + std::to_string(record.messages.size());
  const std::string message = record.messages.empty() ? "" : record.messages.front();
  for (const std::string& text : named)
    if (message.find(text) == std::string::npos) problems += "\nnot named: " + text;
  for (const std::string& text : notNamed)
    if (message.find(text) != std::string::npos) problems += "\nnamed: " + text;
  if (message.find(plugins.string()) == std::string::npos) problems += "\nthe folder is not named";
  if (record.stepped("_MakeDefaultView") || record.stepped("event loop") || WindowCount() != 0)
    problems += "\na window was made";
  if (record.steps.back() != "RuntimeExit") problems += "\nthe run did not end";
  fs::remove_all(bundle.path());
  if (!problems.empty()) {
    std::fprintf(stderr, "%s\n%s\n", message.c_str(), problems.c_str());
    std::exit(99);
  }
  std::exit(status);
}

// Without the plug-ins, the start-up names every member the checker needs
// that no plug-in provides, and the folder searched, in one message (standard
// error and the message box), then ends with status 1 before any window opens.
TEST(WholeRun, MembersThatNoPlugInProvidesEndTheStartBeforeAnyWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void(const fs::path& plugins)> make;
    std::vector<std::string> named;
    std::vector<std::string> notNamed;
  } cases[] = {
      {"missing",
       [](const fs::path&) {},
       {"folderitem.UnixpathZQV as string", "NewCFStringZQV2(s as string) as CFStringZQV",
        "RegExZQV.Execute(text as string, start as integer = 0) as integer", "application.FrontmostZQV as Boolean.Set"},
       {"PopupArrow", "__init", "__exit"}},
      {"empty",
       [](const fs::path& plugins) { fs::create_directory(plugins); },
       {"folderitem.UnixpathZQV as string", "CFStringZQV.Str as String"},
       {"PopupArrow"}},
      {"a plain file",
       [](const fs::path& plugins) { std::ofstream(plugins) << "not a folder"; },
       {"folderitem.UnixpathZQV as string", "RegExZQV.Compile(pattern as string) as boolean"},
       {"PopupArrow"}},
      {"without the process plug-in",
       [](const fs::path& plugins) {
         fs::create_directory(plugins);
         for (const char* name : {"libZQVCFString.so", "libZQVRegEx.so", "libZQVUnixpath.so"})
           fs::create_symlink(quelba::test::shippedPluginFolder() / name, plugins / name);
       },
       {"application.FrontmostZQV as Boolean.Set"},
       {"UnixpathZQV", "CFStringZQV", "RegExZQV"}},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(runWithPlugins(c.make, c.named, c.notNamed), ::testing::ExitedWithCode(1),
                "cannot start: no plug-in in .*/Plugins provides .*(folderitem|FrontmostZQV)")
        << c.name;
  }
}

// Where no display can be reached the checker says so in one line, names the
// display, tells how to run it under xvfb-run, and ends with status 1, never
// with a signal (Qt itself would abort). Where the display is there but Qt
// still cannot start, Qt's own reason is passed on instead, and the display
// is not blamed.
TEST(WholeRun, QtThatCannotStartEndsTheRunWithItsReason) {
  quelba::test::ScratchFolder runtime;  // holds no Wayland socket
  const std::string noServer = displayWithoutServer();
  quelba::test::XvfbSession desktop;  // a display that can be reached
  ASSERT_EQ(desktop.state(), quelba::test::XvfbSession::State::Running) << desktop.problem();
  struct Case {
    std::map<std::string, std::string> environment;
    std::vector<std::string> said;  // each in some line
    bool oneLine;                   // the checker's own line, nothing else
  } cases[] = {
      {{}, {"needs a graphical session", "DISPLAY", "xvfb-run -a "}, true},  // nothing set at all
      {{{"DISPLAY", noServer}}, {"cannot reach the display", noServer, "xvfb-run -a "}, true},
      {{{"DISPLAY", "no-such-host:0"}}, {"cannot reach the display", "no-such-host:0", "xvfb-run -a "}, true},
      {{{"WAYLAND_DISPLAY", "wayland-77"}}, {"cannot reach the display", "wayland-77", "xvfb-run -a "}, true},
      // X first, then Wayland: neither is there.
      {{{"DISPLAY", noServer}, {"WAYLAND_DISPLAY", "wayland-77"}},
       {"cannot reach the display", noServer, "wayland-77", "xvfb-run -a "},
       true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, {"cannot reach the display", "\"xcb\"", "xvfb-run -a "}, true},
      // The display is there; the platform is not.
      {{{"DISPLAY", desktop.display()}, {"QT_QPA_PLATFORM", "nosuch"}}, {"Qt platform plugin \"nosuch\""}, false},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> environment = {{"DISPLAY", ""},         {"WAYLAND_DISPLAY", ""},
                                                      {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", ""},
                                                      {"WAYLAND_SOCKET", ""},  {"XDG_RUNTIME_DIR", runtime.path()}};
    for (const auto& [name, value] : c.environment) environment[name] = value;
    const ChildResult run = runProgram(QUELBA_CHECKER, environment);
    std::string all;
    for (const std::string& line : run.stderrLines) all += line + "\n";
    const std::string& named = c.said.front();
    EXPECT_TRUE(WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 1)
        << named << ": wait status " << run.waitStatus << "\n"
        << all;
    for (const std::string& text : c.said) EXPECT_NE(all.find(text), std::string::npos) << text << ":\n" << all;
    if (c.oneLine) {
      EXPECT_EQ(run.stderrLines.size(), 1u) << named << ":\n" << all;
    } else {
      EXPECT_EQ(all.find("cannot reach the display"), std::string::npos) << named << ":\n" << all;
    }
  }
}

}  // namespace
