#include "gui/display_start.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace qx {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The Qt platform asked for: a "-platform name" argument, which Qt prefers,
// or QT_QPA_PLATFORM; empty for Qt's default.
std::string platformNamed(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] && argv[i + 1] && (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0))
      return argv[i + 1];
  }
  return environment("QT_QPA_PLATFORM");
}

std::string xvfbAdvice(int argc, char** argv, const std::string& programName) {
  return "xvfb-run -a " + (argc > 0 && argv && argv[0] ? std::string(argv[0]) : programName);
}

// One message Qt gave while starting, kept to be passed on later.
struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};

struct StartState {
  std::mutex mutex;
  std::vector<HeldMessage> held;
  QtMessageHandler previous = nullptr;
  std::string unreachableLine;  // written when Qt gives up
};

StartState& startState() {
  static auto* s = new StartState;
  return *s;
}

void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  StartState& s = startState();
  if (type == QtFatalMsg) {
    // Qt would abort right after this: nothing of the process is in a state
    // to be torn down, so end it here, without exit handlers.
    std::fputs(s.unreachableLine.c_str(), stderr);
    std::fflush(stderr);
    ::_exit(1);
  }
  std::lock_guard lock(s.mutex);
  s.held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                    context.category ? context.category : "", context.line, text});
}

// What the environment names as the display, for the one line.
std::string displaysNamed(const std::string& platform) {
  std::vector<std::string> named;
  if (std::string x = environment("DISPLAY"); !x.empty()) named.push_back("the X11 display \"" + x + "\"");
  if (std::string w = environment("WAYLAND_DISPLAY"); !w.empty()) named.push_back("the Wayland display \"" + w + "\"");
  std::string text;
  for (const std::string& n : named) text += (text.empty() ? "" : " or ") + n;
  if (text.empty()) text = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  if (!platform.empty()) text += " (Qt platform \"" + platform + "\")";
  return text;
}

}  // namespace

void requireDisplaySetting(int argc, char** argv, const std::string& programName) {
  if (!platformNamed(argc, argv).empty() || !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty())
    return;
  std::fprintf(stderr,
               "%s: this program needs a graphical session (X11 or Wayland), but neither DISPLAY nor "
               "WAYLAND_DISPLAY is set. Without a desktop, run it under xvfb-run: %s\n",
               programName.c_str(), xvfbAdvice(argc, argv, programName).c_str());
  std::exit(1);
}

std::unique_ptr<QApplication> startApplicationOnDisplay(int& argc, char** argv, const std::string& programName) {
  StartState& s = startState();
  s.unreachableLine =
      programName + ": cannot reach the display: " + displaysNamed(platformNamed(argc, argv)) +
      ". Start it from a desktop session, or without one under xvfb-run: " + xvfbAdvice(argc, argv, programName) + "\n";
  s.previous = qInstallMessageHandler(&holdOrEnd);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(s.previous);

  std::vector<HeldMessage> held;
  {
    std::lock_guard lock(s.mutex);
    held.swap(s.held);
  }
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
    if (s.previous) s.previous(m.type, context, m.text);
  }
  return application;
}

}  // namespace qx
