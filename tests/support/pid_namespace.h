// Runs a piece of a test as pid 1 of a pid namespace of its own (inside new
// user and mount namespaces, with its own /proc), where the test alone starts
// processes: pids can be chosen through ns_last_pid and /proc lists only what
// the test made.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace quelba::test {

struct NamespaceRun {
  std::optional<std::string> skipped;  // why the namespace could not be made
  std::string output;                  // what the body answered
  bool finished = false;               // the body returned (it did not crash or hang up)
};

// Forks; the fork unshares, then forks the namespace's first process, which
// runs `body` and passes back its answer. Only the body's answer crosses back:
// expectations inside it reach no test result, so it reports in its text.
NamespaceRun runInNewPidNamespace(const std::function<std::string()>& body);

// Whether a test must fail rather than skip where no namespace can be made:
// so where QUELBA_REQUIRE_NAMESPACES is set to anything but 0 (the test
// script sets it, so that the suite cannot pass without these tests).
bool namespacesRequired();

// Makes the next process started in the namespace get `pid` (if it is free).
bool setNextPid(int pid);

// A child that waits until killed, every signal blocked: a SIGTERM or SIGKILL
// sent to it stays visible as pending (or it has exited), never unseen.
pid_t startSleeper();
// Whether the sleeper has exited or has SIGTERM or SIGKILL pending.
bool wasSignalled(pid_t sleeper);
// Kills and reaps it.
void endSleeper(pid_t sleeper);

// Starts sleeper A and lets `whileAlive` see it (take its serial number),
// ends and reaps A, then at once starts sleeper B on A's pid. Answers B's pid,
// or -1 when B did not get A's pid (B is ended then).
pid_t replaceOnSamePid(const std::function<void(pid_t)>& whileAlive);

}  // namespace quelba::test

// Ends a test whose namespace run could not be made: skipped, or failed where
// namespaces are required. `purpose` says what the namespace was for.
#define QUELBA_SKIP_OR_FAIL_WITHOUT_NAMESPACE(run, purpose)                                            \
  do {                                                                                                 \
    if ((run).skipped) {                                                                               \
      if (::quelba::test::namespacesRequired())                                                        \
        GTEST_FAIL() << "no pid namespace of our own " << (purpose) << ": " << *(run).skipped;         \
      GTEST_SKIP() << "no pid namespace of our own " << (purpose) << ": " << *(run).skipped;           \
    }                                                                                                  \
  } while (false)
