#include "gui/display_start.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace qx {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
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
  std::string platform;         // as asked for; empty for Qt's default
  std::string unreachableLine;  // written when Qt gives up for want of a display
  // The command line handed to Qt when the platform was picked here; Qt
  // keeps it for the life of the application.
  std::vector<std::string> arguments;
  std::vector<char*> argumentPointers;
  int argumentCount = 0;
};

StartState& startState() {
  static auto* s = new StartState;
  return *s;
}

// Whether an X server takes a connection at `display`: the connection Qt's
// xcb platform makes, made once more.
bool xServerAnswers(const std::string& display) {
  if (display.empty()) return false;
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered;
}

// Whether a Wayland compositor takes a connection at `name` (a socket in
// XDG_RUNTIME_DIR, or an absolute path), as libwayland-client finds it.
bool compositorAnswers(std::string name) {
  if (!environment("WAYLAND_SOCKET").empty()) return true;  // a connection handed over: Qt's to judge
  if (name.empty()) name = "wayland-0";
  if (name.front() != '/') {
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    name = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answered;
}

// Whether Qt gave up for want of a display: every platform asked for (a
// ";" list, each with ":options"; Qt's default tries Wayland and X) shows on a
// display, and none of those displays answers. A platform without a display,
// or one whose display answers, failed for a reason that Qt's lines tell.
bool noDisplayAnswers(const std::string& platform) {
  std::vector<std::string> names;
  for (std::size_t start = 0; start <= platform.size();) {
    std::size_t end = platform.find(';', start);
    if (end == std::string::npos) end = platform.size();
    const std::string entry = platform.substr(start, end - start);
    if (!entry.empty()) names.push_back(entry.substr(0, entry.find(':')));
    start = end + 1;
  }
  if (names.empty()) names = {"wayland", "xcb"};
  for (const std::string& name : names) {
    if (name == "xcb") {
      if (xServerAnswers(environment("DISPLAY"))) return false;
    } else if (std::string_view(name).starts_with("wayland")) {
      if (compositorAnswers(environment("WAYLAND_DISPLAY"))) return false;
    } else {
      return false;
    }
  }
  return true;
}

void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  StartState& s = startState();
  std::lock_guard lock(s.mutex);
  s.held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                    context.category ? context.category : "", context.line, text});
  if (type != QtFatalMsg) return;
  // Qt would abort right after this: nothing of the process is in a state
  // to be torn down, so end it here, without exit handlers. Only a display
  // that really cannot be reached gets the one line; otherwise Qt's own
  // lines name what is missing (a platform, a library of its plug-in).
  if (noDisplayAnswers(s.platform)) {
    std::fputs(s.unreachableLine.c_str(), stderr);
  } else {
    for (const HeldMessage& m : s.held) {
      const QMessageLogContext held(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
      std::fprintf(stderr, "%s\n", qFormatLogMessage(m.type, held, m.text).toLocal8Bit().constData());
    }
  }
  std::fflush(stderr);
  ::_exit(1);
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

DisplaySettings DisplaySettings::of(int argc, char** argv) {
  DisplaySettings settings;
  for (int i = 0; i < argc && argv && argv[i]; ++i) settings.arguments.emplace_back(argv[i]);
  settings.platformVariable = environment("QT_QPA_PLATFORM");
  settings.display = environment("DISPLAY");
  settings.waylandDisplay = environment("WAYLAND_DISPLAY");
  return settings;
}

std::string platformChosen(const DisplaySettings& settings) {
  const std::vector<std::string>& arguments = settings.arguments;
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "-platform" || arguments[i] == "--platform") return arguments[i + 1];
  }
  return settings.platformVariable;
}

std::string platformToStartOn(const DisplaySettings& settings) {
  if (std::string chosen = platformChosen(settings); !chosen.empty()) return chosen;
  if (settings.display.empty()) return {};
  return settings.waylandDisplay.empty() ? "xcb" : "xcb;wayland";
}

void requireDisplaySetting(int argc, char** argv, const std::string& programName) {
  if (!platformChosen(DisplaySettings::of(argc, argv)).empty() || !environment("DISPLAY").empty() ||
      !environment("WAYLAND_DISPLAY").empty())
    return;
  std::fprintf(stderr,
               "%s: this program needs a graphical session (X11 or Wayland), but neither DISPLAY nor "
               "WAYLAND_DISPLAY is set. Without a desktop, run it under xvfb-run: %s\n",
               programName.c_str(), xvfbAdvice(argc, argv, programName).c_str());
  std::exit(1);
}

std::unique_ptr<QApplication> startApplicationOnDisplay(int& argc, char** argv, const std::string& programName) {
  StartState& s = startState();
  const DisplaySettings settings = DisplaySettings::of(argc, argv);
  s.platform = platformToStartOn(settings);
  s.unreachableLine = programName + ": cannot reach the display: " + displaysNamed(platformChosen(settings)) +
                      ". Start it from a desktop session, or without one under xvfb-run: " +
                      xvfbAdvice(argc, argv, programName) + "\n";
  int* qtArgc = &argc;
  char** qtArgv = argv;
  if (s.platform != platformChosen(settings)) {
    // Picked here: handed to Qt as an argument rather than through
    // QT_QPA_PLATFORM, which every program started from this one would
    // inherit as if its user had chosen it.
    s.arguments = {settings.arguments.empty() ? programName : settings.arguments.front(), "-platform", s.platform};
    if (!settings.arguments.empty())
      s.arguments.insert(s.arguments.end(), settings.arguments.begin() + 1, settings.arguments.end());
    s.argumentPointers.clear();
    for (std::string& argument : s.arguments) s.argumentPointers.push_back(argument.data());
    s.argumentPointers.push_back(nullptr);
    s.argumentCount = static_cast<int>(s.arguments.size());
    qtArgc = &s.argumentCount;
    qtArgv = s.argumentPointers.data();
  }
  s.previous = qInstallMessageHandler(&holdOrEnd);
  auto application = std::make_unique<QApplication>(*qtArgc, qtArgv);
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
