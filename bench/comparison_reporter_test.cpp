// The closing table's verdicts: a goal must hold on any machine, so the same
// work measured on a slower machine (both sides slowed alike) gets the same
// verdict, while a checker that grew slower than its reference misses.
#include "comparison_reporter.h"
#include "goals.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quelba::bench {
namespace {

using Run = benchmark::BenchmarkReporter::Run;

Run runOf(const std::string& name, double milliseconds) {
  Run run;
  run.run_name.function_name = name;
  run.run_type = Run::RT_Iteration;
  run.iterations = 1;
  run.time_unit = benchmark::kMillisecond;
  run.real_accumulated_time = milliseconds / 1e3;  // in seconds
  run.cpu_accumulated_time = run.real_accumulated_time;
  return run;
}

struct Verdict {
  bool met;
  std::string line;  // the case's line of the closing table
};

// The drop benchmark's goal for a 64 KB drop, judged on one pair of figures.
Verdict judge(double checkerMs, double icuMs) {
  ComparisonReporter reporter("checker", "ICU", {{"drop/protected64k", kDropRatio}});
  std::ostringstream out;
  std::ostringstream errors;
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&errors);
  reporter.ReportRuns({runOf("drop/protected64k/checker", checkerMs)});
  reporter.ReportRuns({runOf("drop/protected64k/ICU", icuMs)});
  reporter.Finalize();
  std::istringstream lines(out.str());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("drop/protected64k ", 0) == 0) break;
  }
  return {reporter.allGoalsMet(), line};
}

TEST(ComparisonReporterTest, AGoalGetsTheSameVerdictOnASlowerMachine) {
  const struct {
    const char* what;
    double checkerMs, icuMs;
    bool met;
  } cases[] = {
      {"as measured when the goal was set", 93.0, 1.41, true},
      {"the same work on a machine 2.3 times slower", 236.0, 3.1, true},
      {"the same work on a machine twice as fast", 46.5, 0.705, true},
      {"a checker grown slower than its reference", 600.0, 3.1, false},
      {"a checker grown slower, on a fast machine", 90.0, 0.3, false},
      {"no time measured for the reference", 93.0, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Verdict verdict = judge(c.checkerMs, c.icuMs);
    EXPECT_EQ(verdict.met, c.met) << verdict.line;
    // The milliseconds stay printed beside the verdict.
    EXPECT_NE(verdict.line.find(std::to_string(c.checkerMs).substr(0, 5)), std::string::npos) << verdict.line;
  }
}

}  // namespace
}  // namespace quelba::bench
