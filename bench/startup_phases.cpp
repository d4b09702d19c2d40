// Where the checker's start-up time goes: the steps of its run timed one by
// one up to the window being exposed on the X server, beside the same
// milestones of a bare Qt window. Run it under an X server (DISPLAY set), with
// "bare" as its argument for the bare window, or "parts" for what two costs
// of a first window with text and icons take on their own (the font database,
// the desktop's message icons). It starts itself again, so that
// the time from exec to main (loading the shared libraries) is counted too.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/plugin_entries.h"
#include "app/startup.h"
#include "app/window1.h"
#include "gui/framework_run.h"

namespace {

const char* const kSpawnVariable = "QUELBA_PROBE_SPAWN_NS";

long long nowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

class Timeline {
 public:
  explicit Timeline(long long start) : start_(start), last_(start) {}
  void mark(const char* step) {
    const long long now = nowNs();
    steps_.push_back({step, (now - last_) / 1e6});
    last_ = now;
  }
  void print(const char* title) const {
    std::printf("%s\n", title);
    for (const auto& [step, ms] : steps_) std::printf("  %-52s %8.2f ms\n", step.c_str(), ms);
    std::printf("  %-52s %8.2f ms\n", "total, exec to window exposed", (last_ - start_) / 1e6);
  }

 private:
  long long start_;
  long long last_;
  std::vector<std::pair<std::string, double>> steps_;
};

// Keeps a result the compiler could otherwise drop.
volatile long long gSink = 0;
void benchmarkDoNotDiscard(long long value) { gSink = value; }

// Runs the event loop until the window is on screen.
void waitUntilExposed(QWidget& widget) {
  for (int i = 0; i < 100000 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++i) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* spawned = ::getenv(kSpawnVariable);
  if (!spawned) {
    // Start again with the moment of the exec in the environment.
    ::setenv(kSpawnVariable, std::to_string(nowNs()).c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::perror("exec");
    return 1;
  }
  Timeline timeline(std::atoll(spawned));
  timeline.mark("exec to main (loading the shared libraries)");
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool bare = mode == "bare";
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  timeline.mark("QApplication (connects to the X server)");

  if (bare) {
    QWidget window;
    window.setWindowTitle("Quelba Checker");
    window.resize(515, 130);
    window.show();
    timeline.mark("QWidget made and shown");
    waitUntilExposed(window);
    timeline.mark("event loop until the window is exposed");
    timeline.print("bare Qt window:");
    return 0;
  }

  if (mode == "parts") {
    benchmarkDoNotDiscard(QFontDatabase::families().size());
    timeline.mark("the font database filled (fontconfig)");
    benchmarkDoNotDiscard(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32).width());
    timeline.mark("the information icon found in the icon theme");
    benchmarkDoNotDiscard(QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32).width());
    timeline.mark("the stop icon found in the icon theme");
    timeline.print("parts:");
    return 0;
  }

  qx::RuntimeInit(qtArgc, argv, QUELBA_PLUGIN_DIR);
  timeline.mark("RuntimeInit: framework classes, plug-ins loaded");
  app::_BuildClassDescriptions();
  timeline.mark("_BuildClassDescriptions");
  qx::_RunFrameworkInitialization([&timeline] {
    qx::_RuntimeInitExternalClasses();
    timeline.mark("_Startup: _RuntimeInitExternalClasses");
    app::entries::_InitPluginEntrypoints();
    timeline.mark("_Startup: _InitPluginEntrypoints");
    app::_InitFileTypes();
    timeline.mark("_Startup: _InitFileTypes");
    app::_NewAppInstance();
    timeline.mark("_Startup: _NewAppInstance (menu bar)");
    app::_ApplicationAddMenuHandlers();
    timeline.mark("_Startup: _ApplicationAddMenuHandlers");
    app::_MakeDefaultView();
    timeline.mark("_Startup: _MakeDefaultView (Window1 built, shown)");
  });
  {
    qx::Ref<app::Window1> window = app::globals::Window1();
    waitUntilExposed(*window->widget());
  }
  timeline.mark("event loop until the window is exposed");
  timeline.print("checker:");
  app::_ReleaseModuleObjects();
  return qx::RuntimeExit();
}
