/*
 * Runs a program in a forked child whose stdout feeds a pipe, learns of a failed start through a
 * second close-on-exec pipe, then lets a test read that output line by line against deadlines and
 * collect the exit status. Bytes read past the last newline wait in pending_ for the next
 * readLine. The reaped_ and status_ fields make waitExit, killAndReap and the destructor wait for
 * the child once between them. A child that has not been reaped when the object goes is killed
 * with SIGKILL and reaped.
 */
#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

// Handed to execve, so the child sees the environment as it stands at the fork.
extern char** environ;

namespace quelba::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero: once the deadline has passed, poll returns at once instead of getting a
// negative timeout, which would make it wait with no bound.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::string ChildProcess::helperPath() { return QUELBA_TEST_CHILD_PATH; }

ChildProcess ChildProcess::helper(const std::vector<std::string>& arguments) {
  return ChildProcess(helperPath(), arguments);
}

// The identity lives on this stack frame; the constructor reads it only before it returns.
ChildProcess ChildProcess::helperAsUser(uid_t user, gid_t group, const std::vector<std::string>& arguments) {
  const Identity identity{user, group};
  return ChildProcess(helperPath(), arguments, false, &identity);
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, bool quiet)
    : ChildProcess(program, arguments, quiet, nullptr) {}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, bool quiet,
                           const Identity* identity) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The argument strings and the argv array are built before the fork, so the child allocates
  // nothing; argv points into storage, which must outlive execve.
  std::vector<std::string> storage;
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  // Reports a failed exec; closes by itself (CLOEXEC) when the exec succeeds.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error("pipe failed");
  }
  // Taken before the fork so that the child can tell whether its parent is still the test.
  const int parent = getpid();
  int error = 0;
  // fork rather than posix_spawn: the child must be able to change users, and
  // must die with the test even when the test itself crashes. After fork only
  // async-signal-safe calls.
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(125);  // the test died before prctl took hold
    // The descriptor dup2 makes has close-on-exec cleared, so stdout survives the exec while both
    // original pipe ends close.
    dup2(fds[1], STDOUT_FILENO);
    if (quiet) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDERR_FILENO);
    }
    // Supplementary groups, then the group, then the user: once the user has changed, the process
    // could no longer change groups. Any failing step skips execve and falls through to the
    // report.
    if (!identity || (setgroups(0, nullptr) == 0 && setresgid(identity->group, identity->group, identity->group) == 0 &&
                      setresuid(identity->user, identity->user, identity->user) == 0))
      execve(argv[0], argv.data(), environ);
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  if (pid_ < 0) error = errno;
  // With this end closed, the read below sees end of file as soon as a successful exec closes the
  // child's copy.
  close(report[1]);
  if (pid_ > 0) {
    int failure = 0;
    ssize_t n;
    // Zero bytes means the exec succeeded; a whole int is the child's errno.
    while ((n = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (n == sizeof failure) {
      error = failure;
      // The child has already exited with 127; reaping it here leaves no zombie, and the
      // destructor then has nothing to kill.
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    }
  }
  close(report[0]);
  // The write end is closed so that readLine sees end of file once the child closes its stdout.
  close(fds[1]);
  if (error != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  }
  stdoutFd_ = fds[0];
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      stdoutFd_(other.stdoutFd_),
      reaped_(other.reaped_),
      status_(other.status_),
      pending_(std::move(other.pending_)) {
  // The moved-from object keeps no pid or descriptor, so its destructor neither kills nor closes
  // anything.
  other.pid_ = -1;
  other.stdoutFd_ = -1;
  other.reaped_ = true;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) killAndReap(SIGKILL);
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

// Lines that do not match are thrown away, and all reads share one deadline.
bool ChildProcess::waitForLine(const std::string& line, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    const auto got = readLine(std::chrono::milliseconds(remainingMs(deadline)));
    if (!got) return false;
    if (*got == line) return true;
  }
}

// A buffered line is returned first. For example, reads of "rea" and then "dy\nx" return "ready"
// and keep "x". Text after the last newline is never returned, even at end of file.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    const auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string got = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return got;
    }
    if (stdoutFd_ < 0) return std::nullopt;
    pollfd p{stdoutFd_, POLLIN, 0};
    const int ready = poll(&p, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t n = read(stdoutFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds bound) {
  // The status is kept, so calls after the reap answer at once.
  if (reaped_) return status_;
  const auto deadline = Clock::now() + bound;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      reaped_ = true;
      status_ = status;
      return status_;
    }
    if (got < 0 && errno != EINTR) {
      reaped_ = true;  // not our child any more; nothing left to reap
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A zero bound makes this a single check that does not block.
bool ChildProcess::running() { return !waitExit(std::chrono::milliseconds(0)).has_value(); }

void ChildProcess::killAndReap(int signal) {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, signal);
  // A gentler signal gets a bounded chance; SIGKILL then makes the reap certain.
  if (signal != SIGKILL && waitExit(std::chrono::seconds(5))) return;
  ::kill(pid_, SIGKILL);
  // After SIGKILL this wait blocks; the child must end.
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  status_ = status;
}

}  // namespace quelba::test
