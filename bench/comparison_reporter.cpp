#include "comparison_reporter.h"

#include <cstdio>
#include <ostream>
#include <utility>

namespace quelba::bench {

ComparisonReporter::ComparisonReporter(std::string subject, std::string reference, std::vector<Goal> goals)
    : subject_(std::move(subject)), reference_(std::move(reference)), goals_(std::move(goals)) {}

void ComparisonReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // With repetitions the median of the rounds counts (it comes last);
    // without, the one run.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
    const std::string& name = run.run_name.function_name;
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string caseName = name.substr(0, slash);
    const std::string side = name.substr(slash + 1);
    if (!figures_.count(caseName)) cases_.push_back(caseName);
    Figure& figure = figures_[caseName][side];
    if (run.error_occurred) {
      figure.error = run.error_message;
      anyFailed_ = true;
    } else {
      figure.milliseconds = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }
}

void ComparisonReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::ostream& out = GetOutputStream();
  char line[256];
  std::snprintf(line, sizeof line, "\n%-40s %12s %12s %8s  %s\n", "case", (subject_ + " ms").c_str(),
                (reference_ + " ms").c_str(), "ratio", "goal");
  out << line;
  for (const std::string& caseName : cases_) {
    const auto& sides = figures_[caseName];
    const auto subject = sides.find(subject_);
    const auto reference = sides.find(reference_);
    if (subject == sides.end() || reference == sides.end()) continue;
    if (!subject->second.error.empty() || !reference->second.error.empty()) {
      allMet_ = false;
      out << caseName << ": not measured: " << subject->second.error << reference->second.error << "\n";
      continue;
    }
    const double ms = subject->second.milliseconds;
    const double referenceMs = reference->second.milliseconds;
    const double ratio = referenceMs > 0 ? ms / referenceMs : 0;
    std::string verdict;
    for (const Goal& goal : goals_) {
      if (caseName.rfind(goal.casePrefix, 0) != 0) continue;
      const bool met = goal.kind == Goal::Kind::MaxMilliseconds ? ms < goal.limit : ratio <= goal.limit;
      allMet_ = allMet_ && met;
      char text[64];
      std::snprintf(text, sizeof text, "%s%s %g%s: %s", verdict.empty() ? "" : "; ",
                    goal.kind == Goal::Kind::MaxMilliseconds ? "<" : "ratio <=", goal.limit,
                    goal.kind == Goal::Kind::MaxMilliseconds ? " ms" : "", met ? "met" : "MISSED");
      verdict += text;
    }
    std::snprintf(line, sizeof line, "%-40s %12.4f %12.4f %8.2f  %s\n", caseName.c_str(), ms, referenceMs, ratio,
                  verdict.c_str());
    out << line;
  }
  out.flush();
}

bool initializeBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

int runBenchmarks(ComparisonReporter& reporter) {
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.anyFailed() ? 1 : 0;
}

}  // namespace quelba::bench
