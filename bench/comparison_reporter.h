// The console report of Google Benchmark, followed by a table that sets each
// of the checker's figures beside its reference and against its goal.
//
// A goal is a ratio to the reference measured in the same run, never a time:
// a time holds only on the machine it was set on, while a slower or busier
// machine slows both sides alike. The milliseconds are printed beside it.
//
// Benchmarks come in pairs named "<case>/<subject>" and "<case>/<reference>"
// (for instance "check/ascii60/checker" and "check/ascii60/ICU"). A case of a
// larger sample is also set beside the same case of the smaller one, where
// their names differ only in the size ("check/marks64k" and "check/marks4k").
// Further sides of a case ("<case>/<beside>") may be printed beside the
// reference with the subject's ratio to them, judged by no goal. A counter
// that the subject and the reference both report (a memory size, say) is set
// beside its reference's in a second table, judged by no goal either.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace quelba::bench {

struct Goal {
  std::string casePrefix;  // the cases it applies to
  double maxRatio;         // of the subject's time to the reference's
};

// How the time of a case may grow with its sample: a case whose name holds
// `larger` against the case named with `smaller` in its place.
struct Scaling {
  std::string larger;   // "64k"
  std::string smaller;  // "4k"
  double maxRatio;      // of the subject's times
};

class ComparisonReporter : public benchmark::ConsoleReporter {
 public:
  ComparisonReporter(std::string subject, std::string reference, std::vector<Goal> goals,
                     std::vector<Scaling> scalings = {}, std::vector<std::string> besides = {});

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // True when every goal that applied was met and no benchmark failed.
  bool allGoalsMet() const { return allMet_; }
  // True when a benchmark was skipped with an error (its answers were wrong).
  bool anyFailed() const { return anyFailed_; }

 private:
  struct Figure {
    double milliseconds = 0;
    std::map<std::string, double> counters;
    std::string error;  // set when the benchmark was skipped with an error
  };
  std::string subject_;
  std::string reference_;
  std::vector<Goal> goals_;
  std::vector<Scaling> scalings_;
  std::vector<std::string> besides_;
  std::vector<std::string> cases_;  // in the order they ran
  std::map<std::string, std::map<std::string, Figure>> figures_;  // case -> side -> figure
  // "<milliseconds> <ratio>" of each side beside the reference.
  std::string besideColumns(const std::map<std::string, Figure>& sides, double subjectValue,
                            const std::string& counter = {}) const;
  void reportCounters(std::ostream& out);
  void reportScaling(std::ostream& out, const Scaling& scaling);

  bool allMet_ = true;
  bool anyFailed_ = false;
};

// Takes Google Benchmark's options out of the arguments; false (after a
// message) when others are left that nobody else may read either.
bool initializeBenchmarks(int& argc, char** argv);

// Runs the registered benchmarks with `reporter` on the console; the exit
// status is 1 when a benchmark failed (a missed goal shows in the table only).
int runBenchmarks(ComparisonReporter& reporter);

}  // namespace quelba::bench
