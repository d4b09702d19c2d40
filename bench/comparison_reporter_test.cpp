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

// The start-up benchmark's table: the checker against the same window in
// plain Qt, judged by the goal, and against an empty window, printed beside
// and judged by nothing; the resident memory of each in a table of its own.
struct StartupSide {
  const char* side;
  double milliseconds;
  double residentMiB;
};

struct StartupTable {
  bool met;
  std::string timeLine;    // the case's line of the closing table
  std::string memoryLine;  // its line of the counters' table
};

StartupTable judgeStartup(const std::vector<StartupSide>& sides) {
  ComparisonReporter reporter("checker", "plain Qt", {{"startup/", kStartupRatio}}, {}, {"empty window"});
  std::ostringstream out;
  std::ostringstream errors;
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&errors);
  for (const StartupSide& side : sides) {
    Run run = runOf(std::string("startup/window shown/") + side.side, side.milliseconds);
    run.counters["RSS MiB"] = benchmark::Counter(side.residentMiB);
    reporter.ReportRuns({run});
  }
  reporter.Finalize();
  StartupTable table{reporter.allGoalsMet(), {}, {}};
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("startup/window shown ", 0) != 0) continue;
    (line.find("RSS MiB") == std::string::npos ? table.timeLine : table.memoryLine) = line;
  }
  return table;
}

// The columns of a table line after the case's name.
std::vector<std::string> columnsOf(const std::string& line) {
  std::istringstream in(line.substr(std::string("startup/window shown").size()));
  std::vector<std::string> columns;
  for (std::string column; in >> column;) columns.push_back(column);
  return columns;
}

TEST(ComparisonReporterTest, OnlyTheReferenceJudgesTheSidesPrintedBesideIt) {
  const struct {
    const char* what;
    std::vector<StartupSide> sides;
    bool met;
    std::vector<std::string> time;    // checker, plain Qt, ratio, empty window, ratio
    std::vector<std::string> memory;  // counter, the same five
  } cases[] = {
      {"as fast as the plain window, slower than the empty one",
       {{"checker", 50.0, 60.0}, {"plain Qt", 50.0, 56.0}, {"empty window", 30.0, 40.0}},
       true,
       {"50.0000", "50.0000", "1.00", "30.0000", "1.67"},
       {"RSS", "MiB", "60.0000", "56.0000", "1.07", "40.0000", "1.50"}},
      {"slower than the plain window",
       {{"checker", 52.0, 60.0}, {"plain Qt", 50.0, 60.0}, {"empty window", 60.0, 60.0}},
       false,
       {"52.0000", "50.0000", "1.04", "60.0000", "0.87"},
       {"RSS", "MiB", "60.0000", "60.0000", "1.00", "60.0000", "1.00"}},
      {"no empty window measured",
       {{"checker", 40.0, 60.0}, {"plain Qt", 50.0, 80.0}},
       true,
       {"40.0000", "50.0000", "0.80", "-", "-"},
       {"RSS", "MiB", "60.0000", "80.0000", "0.75", "-", "-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StartupTable table = judgeStartup(c.sides);
    EXPECT_EQ(table.met, c.met) << table.timeLine;
    std::vector<std::string> time = columnsOf(table.timeLine);
    ASSERT_GE(time.size(), c.time.size()) << table.timeLine;
    time.resize(c.time.size());
    EXPECT_EQ(time, c.time) << table.timeLine;
    EXPECT_EQ(columnsOf(table.memoryLine), c.memory) << table.memoryLine;
  }
}

}  // namespace
}  // namespace quelba::bench
