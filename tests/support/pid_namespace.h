// Runs a piece of a test as pid 1 of a pid namespace of its own (inside new
// user and mount namespaces, with its own /proc), where the test alone starts
// processes: pids can be chosen through ns_last_pid and /proc lists only what
// the test made.
#pragma once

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

// Makes the next process started in the namespace get `pid` (if it is free).
bool setNextPid(int pid);

}  // namespace quelba::test
