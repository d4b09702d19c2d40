// What an end-to-end test does on its private X server from the outside:
// runs the desktop tools (xdotool, import), finds the windows of a process,
// drags with the real pointer, and reads which window is active.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quelba::e2e {

using namespace std::chrono_literals;

// Polls `condition` until it holds or `bound` passes; answers its last value.
template <class Condition>
bool pollUntil(Condition condition, std::chrono::milliseconds bound,
               std::chrono::milliseconds step = 50ms) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(step);
  }
}

// The tools the tests drive; the first one missing, or "" when all are there.
std::string missingTool(const std::vector<std::string> &tools);

// Runs a program to its end; its stdout lines when it exited with status 0
// within the bound, else nothing (and it is killed).
std::optional<std::vector<std::string>>
runTool(const std::string &tool, const std::vector<std::string> &arguments,
        std::chrono::milliseconds bound = 10s);

// The id of a viewable top-level window of `pid` titled exactly `title` (both
// at once: another process's window of that title is not it), polled for
// until the bound passes.
std::optional<unsigned long> findWindow(pid_t pid, const std::string &title,
                                        std::chrono::milliseconds bound = 10s);

// The ids of every viewable top-level window of `pid`.
std::vector<unsigned long> visibleWindows(pid_t pid);

// Whether the window has announced that it takes drops (XdndAware).
bool acceptsDrops(unsigned long window);

// Presses the pointer on `source`, moves it onto `target` at (x, y) in the
// target's coordinates and releases it there: a whole drag and drop. The
// pause before the release lets the target answer the drag first; without
// it the drop gets lost.
bool dragAndDrop(unsigned long source, unsigned long target, int x, int y);

// Presses the pointer at (x, y) in the window's coordinates, moves it by dx
// across the window in steps, pausing as a hand would, and releases it there.
bool pressMoveRelease(unsigned long window, int x, int y, int dx);

// Clicks at (x, y) in the window's coordinates.
bool clickAt(unsigned long window, int x, int y);

// The window manager's active window (_NET_ACTIVE_WINDOW), and the pid of
// its process (walking up to the first window that carries _NET_WM_PID);
// nothing when there is no active window or it names no process.
std::optional<unsigned long> activeWindow();
std::optional<pid_t> activeWindowPid();

// Sets environment variables (or unsets those given no value) for the child
// processes started while it lives and restores the earlier values afterwards.
class EnvironmentOverride {
public:
  EnvironmentOverride(
      std::vector<std::pair<std::string, std::optional<std::string>>> values);
  ~EnvironmentOverride();
  EnvironmentOverride(const EnvironmentOverride &) = delete;
  EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A private folder, removed with everything in it at the end (by bytes: the
// names in it need not be valid UTF-8).
class TemporaryFolder {
public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder &) = delete;
  TemporaryFolder &operator=(const TemporaryFolder &) = delete;
  const std::filesystem::path &path() const { return path_; }
  // Creates an empty file named by `name`'s bytes; answers its path.
  std::filesystem::path file(const std::string &name) const;

private:
  std::filesystem::path path_;
};

// The folder for the tests' screenshots in the build folder (made on demand).
std::filesystem::path shotFolder();

} // namespace quelba::e2e
