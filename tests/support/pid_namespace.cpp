/*
 * Runs a callback inside new user, pid and mount namespaces, and adds helpers that steer and watch
 * pids there. The caller forks an unsharer, which makes the namespaces and maps its own uid and
 * gid to 0. The unsharer then forks the namespace's first process, which mounts its own /proc,
 * runs the body and writes one tagged message into a close-on-exec pipe. The parent reads the pipe
 * to end of file, reaps the unsharer and decodes the message by its first byte. The sleeper
 * helpers, with ns_last_pid, let a test put a new process on a pid it has just freed.
 */
#include "pid_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace quelba::test {

namespace {

// The first byte of the pipe message tells a skip reason from an answer; any other byte, or no
// message, leaves the run neither skipped nor finished.
constexpr char kSkipped = 'S';
constexpr char kAnswered = 'A';

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    // Loops because write may take only part of the text; an interrupted write is retried, while
    // an error or a zero-byte write gives false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool writeFile(const char* path, std::string_view text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = writeAll(fd, text);
  return close(fd) == 0 && written;
}

[[noreturn]] void skip(int fd, const std::string& why) {
  // errno is read here, so skip must follow the failing call directly. Exit status 0 is fine
  // because the parent goes by the message, for example "Sunshare: Operation not permitted".
  writeAll(fd, std::string(1, kSkipped) + why + ": " + std::strerror(errno));
  _exit(0);
}

// The namespace's first process.
[[noreturn]] void runFirst(int fd, const std::function<std::string()>& body) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Mounts are made private first, so the /proc mounted next stays in this mount namespace instead
  // of spreading to the outer one.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) skip(fd, "making the mounts private");
  if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) skip(fd, "mounting /proc");
  const std::string answer = body();
  _exit(writeAll(fd, std::string(1, kAnswered) + answer) ? 0 : 1);
}

// The fork that makes the namespaces and waits for their first process.
[[noreturn]] void runUnsharer(int fd, const std::function<std::string()>& body) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Read before unshare: once the new user namespace exists and before its map is written, these
  // calls no longer report the outer ids.
  const uid_t user = getuid();
  const gid_t group = getgid();
  // CLONE_NEWPID puts only later children into the new pid namespace, so a further fork is needed.
  if (unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) skip(fd, "unshare");
  // setgroups must be denied before an unprivileged process may write gid_map. Each map sends id 0
  // inside to the one outer id, for example "0 1000 1".
  if (!writeFile("/proc/self/setgroups", "deny") ||
      !writeFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
      !writeFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1"))
    skip(fd, "mapping the user");
  const pid_t first = fork();
  if (first < 0) skip(fd, "fork into the namespace");
  if (first == 0) runFirst(fd, body);
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  // Passes on the first process's exit status; a death by signal becomes 1.
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

NamespaceRun runInNewPidNamespace(const std::function<std::string()>& body) {
  NamespaceRun run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    run.skipped = "no pipe";
    return run;
  }
  // A failed fork (-1) falls through: the write end is closed, the read meets end of file at once,
  // and the run comes back neither skipped nor finished.
  const pid_t unsharer = fork();
  if (unsharer == 0) {
    close(fds[0]);
    runUnsharer(fds[1], body);
  }
  // The parent's copy of the write end must be closed, or the read below never sees end of file.
  close(fds[1]);
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (unsharer > 0) {
    while (waitpid(unsharer, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (!received.empty() && received[0] == kSkipped) {
    run.skipped = received.substr(1);
  } else if (!received.empty() && received[0] == kAnswered) {
    run.output = received.substr(1);
    run.finished = true;
  }
  return run;
}

bool namespacesRequired() {
  const char* required = std::getenv("QUELBA_REQUIRE_NAMESPACES");
  return required && *required && std::string_view(required) != "0";
}

// The kernel gives the next process the number after ns_last_pid, so asking for pid 42 writes 41.
bool setNextPid(int pid) { return writeFile("/proc/sys/kernel/ns_last_pid", std::to_string(pid - 1)); }

pid_t startSleeper() {
  sigset_t all, previous;
  sigfillset(&all);
  // The child inherits the full mask, so a SIGTERM sent to it stays pending where wasSignalled can
  // read it; the parent restores its mask after the fork.
  sigprocmask(SIG_BLOCK, &all, &previous);
  const pid_t parent = getpid();
  const pid_t sleeper = fork();
  if (sleeper == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the death signal was armed; then getppid differs and the
    // child leaves.
    if (getppid() != parent) _exit(0);
    for (;;) pause();
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return sleeper;
}

bool wasSignalled(pid_t sleeper) {
  std::ifstream status("/proc/" + std::to_string(sleeper) + "/status");
  // No status file means the process is gone and reaped, which counts as signalled.
  if (!status) return true;
  // Bit n-1 of a pending mask stands for signal n: SIGKILL (9) is bit 8, SIGTERM (15) is bit 14.
  constexpr unsigned long long kFatal = (1ull << (SIGKILL - 1)) | (1ull << (SIGTERM - 1));
  char state = '?';
  unsigned long long pending = 0;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0) std::istringstream(line.substr(6)) >> state;
    // Both are hex masks after seven-character tags: SigPnd lists the thread's pending signals,
    // ShdPnd the whole process's.
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      pending |= std::stoull(line.substr(7), nullptr, 16);
  }
  return state == 'Z' || state == 'X' || (pending & kFatal) != 0;
}

void endSleeper(pid_t sleeper) {
  kill(sleeper, SIGKILL);
  while (waitpid(sleeper, nullptr, 0) < 0 && errno == EINTR) {
  }
}

pid_t replaceOnSamePid(const std::function<void(pid_t)>& whileAlive) {
  const pid_t first = startSleeper();
  if (first < 0) return -1;
  whileAlive(first);
  endSleeper(first);
  if (!setNextPid(first)) return -1;
  const pid_t second = startSleeper();
  // Another fork in the namespace between the two calls could take the pid first, so the match is
  // checked.
  if (second == first) return second;
  if (second > 0) endSleeper(second);
  return -1;
}

}  // namespace quelba::test
