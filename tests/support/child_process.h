// A child process owned by a test: its stdout read through a pipe, killed and
// reaped when the fixture goes, and killed by the kernel should the test
// process die first, so that no test leaves a process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quelba::test {

class ChildProcess {
 public:
  // Starts `program` with `arguments` (argv[1]...), inheriting the environment
  // as it is now; `quiet` sends its stderr to /dev/null. Throws
  // std::runtime_error when the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               bool quiet = false);
  // Starts the helper program quelba_test_child in one of its modes.
  static ChildProcess helper(const std::vector<std::string>& arguments);
  static std::string helperPath();
  // The helper program running as another user (the caller must be allowed to
  // switch users, that is, be root). Throws std::runtime_error on failure.
  static ChildProcess helperAsUser(uid_t user, gid_t group, const std::vector<std::string>& arguments);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Reads the child's stdout until a line equal to `line` arrives; false when
  // the bound passes or the child closes its stdout first.
  bool waitForLine(const std::string& line, std::chrono::milliseconds bound);
  // The next line of the child's stdout, or nothing after the bound or at its end.
  std::optional<std::string> readLine(std::chrono::milliseconds bound);
  bool waitReady(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    return waitForLine("ready", bound);
  }

  // The wait status once the child has exited (reaped here), or nothing when
  // it is still running after the bound.
  std::optional<int> waitExit(std::chrono::milliseconds bound);
  bool running();

  // Sends the signal (SIGKILL by default) and reaps the child.
  void killAndReap(int signal = 9);

 private:
  struct Identity {
    uid_t user;
    gid_t group;
  };
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments, bool quiet,
               const Identity* identity);

  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  bool reaped_ = false;
  std::optional<int> status_;
  std::string pending_;
};

}  // namespace quelba::test
