/*
 * Helpers that drive and observe the X server for the end-to-end tests. External tools such as
 * xdotool and import run through runTool as child processes under a time limit, and their output
 * lines come back only when they exit with status 0. Window properties are read straight through
 * Xlib, with a display opened for each call and closed by DisplayHandle. The mouse helpers put a
 * whole gesture into one xdotool command line. EnvironmentOverride and TemporaryFolder undo their
 * changes in their destructors.
 */
#include "desktop_tools.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "child_process.h"
#include "xvfb_session.h"

// Last: Xlib's macros (None, Success) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quelba::e2e {

namespace {

using DisplayHandle = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// XOpenDisplay with nullptr uses DISPLAY and may return null; callers check, and an empty handle
// never calls XCloseDisplay.
DisplayHandle openDisplay() {
  return DisplayHandle(XOpenDisplay(nullptr), &XCloseDisplay);
}

// One 32-bit item of a window property (format 32 items arrive as longs).
std::optional<unsigned long> cardinalProperty(Display *display, Window window,
                                              const char *name, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  std::optional<unsigned long> value;
  // Asks for one long at offset 0; a property that is missing or of another type passes no item,
  // so value stays empty.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0,
                         1, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data && format == 32 && count == 1)
    value = *reinterpret_cast<unsigned long *>(data);
  // Freed on every path where Xlib handed back data.
  if (data)
    XFree(data);
  return value;
}

} // namespace

// An empty result means every tool was found.
std::string missingTool(const std::vector<std::string> &tools) {
  for (const std::string &tool : tools)
    if (test::XvfbSession::findProgram(tool).empty())
      return tool;
  return {};
}

std::optional<std::vector<std::string>>
runTool(const std::string &tool, const std::vector<std::string> &arguments,
        std::chrono::milliseconds bound) {
  const std::string program = test::XvfbSession::findProgram(tool);
  // A tool that cannot be found counts the same as a failed run.
  if (program.empty())
    return std::nullopt;
  test::ChildProcess child(program, arguments, true);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::vector<std::string> lines;
  // Each read waits only for the time left, so reading stops at the deadline or when readLine
  // gives nothing.
  while (std::chrono::steady_clock::now() < deadline) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    auto line = child.readLine(remaining);
    if (!line)
      break;
    lines.push_back(std::move(*line));
  }
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // After the deadline, remaining is negative; clamping it to zero turns the wait into a single
  // check.
  const auto status =
      child.waitExit(std::max(remaining, std::chrono::milliseconds(0)));
  // A run still going, killed by a signal or ending non-zero yields nothing, and its output is
  // dropped.
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return std::nullopt;
  return lines;
}

std::optional<unsigned long> findWindow(pid_t pid, const std::string &title,
                                        std::chrono::milliseconds bound) {
  std::optional<unsigned long> found;
  // xdotool's --name takes a regular expression: anchor the plain title.
  pollUntil(
      [&] {
        // --all: every condition, not any one of them.
        const auto lines = runTool(
            "xdotool", {"search", "--all", "--onlyvisible", "--pid",
                        std::to_string(pid), "--name", "^" + title + "$"});
        // No window yet: poll again, every 100 ms until the bound.
        if (!lines || lines->empty())
          return false;
        // Several matches keep only the first id.
        found = std::stoul(lines->front());
        return true;
      },
      bound, 100ms);
  return found;
}

std::vector<unsigned long> visibleWindows(pid_t pid) {
  std::vector<unsigned long> windows;
  // xdotool answers status 1 when it finds nothing.
  if (const auto lines = runTool(
          "xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}))
    for (const std::string &line : *lines)
      windows.push_back(std::stoul(line));
  return windows;
}

bool acceptsDrops(unsigned long window) {
  DisplayHandle display = openDisplay();
  if (!display)
    return false;
  // The value of XdndAware is not read; that the property exists is enough.
  return cardinalProperty(display.get(), window, "XdndAware", XA_ATOM)
      .has_value();
}

bool dragAndDrop(unsigned long source, unsigned long target, int x, int y) {
  // Presses at (100,75) in the source, moves to (x,y) in the target, waits 0.2 s for the drop
  // target to answer, then releases.
  return runTool("xdotool", {"mousemove", "--window", std::to_string(source),
                             "100", "75",                       //
                             "mousedown", "1", "sleep", "0.05", //
                             "mousemove", "--window", std::to_string(target),
                             std::to_string(x), std::to_string(y), "sleep",
                             "0.2", "mouseup", "1"})
      .has_value();
}

bool pressMoveRelease(unsigned long window, int x, int y, int dx) {
  const std::string id = std::to_string(window);
  std::vector<std::string> arguments{"mousemove", "--window", id,
                                     std::to_string(x), std::to_string(y),
                                     "mousedown", "1"};
  // Four even steps: x = 50 and dx = 100 give 75, 100, 125 and 150; integer division truncates
  // uneven steps.
  for (int step = 1; step <= 4; ++step)
    arguments.insert(arguments.end(),
                     {"sleep", "0.1", "mousemove", "--window", id,
                      std::to_string(x + dx * step / 4), std::to_string(y)});
  arguments.insert(arguments.end(), {"sleep", "0.3", "mouseup", "1"});
  return runTool("xdotool", arguments).has_value();
}

bool clickAt(unsigned long window, int x, int y) {
  return runTool("xdotool", {"mousemove", "--window", std::to_string(window),
                             std::to_string(x), std::to_string(y), "click",
                             "1"})
      .has_value();
}

std::optional<unsigned long> activeWindow() {
  DisplayHandle display = openDisplay();
  if (!display)
    return std::nullopt;
  const auto window =
      cardinalProperty(display.get(), DefaultRootWindow(display.get()),
                       "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // A property value of 0 (None) means no window is active.
  if (!window || *window == None)
    return std::nullopt;
  return window;
}

std::optional<pid_t> activeWindowPid() {
  DisplayHandle display = openDisplay();
  if (!display)
    return std::nullopt;
  // Window ids are server-wide, so the id read over activeWindow's own connection holds on this
  // one too.
  Window window = static_cast<Window>(activeWindow().value_or(None));
  // A window that goes away meanwhile is no error worth dying for.
  auto *previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  std::optional<pid_t> pid;
  // Climbs from the active window through its parents until one carries _NET_WM_PID or the root is
  // reached.
  while (window != None && window != DefaultRootWindow(display.get())) {
    if (auto value = cardinalProperty(display.get(), window, "_NET_WM_PID",
                                      XA_CARDINAL)) {
      pid = static_cast<pid_t>(*value);
      break;
    }
    Window root = None, parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    // XQueryTree failing, for instance on a window that is gone, stops the climb with no pid.
    if (!XQueryTree(display.get(), window, &root, &parent, &children, &count))
      break;
    if (children)
      XFree(children);
    window = parent;
  }
  XSync(display.get(), False);
  XSetErrorHandler(previous);
  return pid;
}

// Each variable's earlier value, or its absence, is saved before it is changed, so the destructor
// can put it back.
EnvironmentOverride::EnvironmentOverride(
    std::vector<std::pair<std::string, std::optional<std::string>>> values) {
  for (auto &[name, value] : values) {
    const char *old = std::getenv(name.c_str());
    saved_.emplace_back(name,
                        old ? std::optional<std::string>(old) : std::nullopt);
    // A value of nothing removes the variable.
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

EnvironmentOverride::~EnvironmentOverride() {
  for (auto &[name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

TemporaryFolder::TemporaryFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quelba-e2e-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside the buffer, so pattern holds the new folder's path
  // afterwards.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::file(const std::string &name) const {
  const std::filesystem::path file = path_ / name;
  // Creates the file empty, truncating one of that name.
  std::ofstream(file).close();
  return file;
}

std::filesystem::path shotFolder() {
  const std::filesystem::path folder = QUELBA_E2E_SHOT_DIR;
  // Does nothing when the folder already exists.
  std::filesystem::create_directories(folder);
  return folder;
}

} // namespace quelba::e2e
