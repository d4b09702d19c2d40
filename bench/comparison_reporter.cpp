/*
 * Adds comparison tables to Google Benchmark's console reporter. ReportRuns stores one figure per
 * case and per side, where the case is the benchmark name before its last slash and the side is
 * the part after it. A figure holds the real time in milliseconds and the counters, or an error
 * message. Finalize prints the normal console output first, then subject against reference with
 * goal verdicts, a counter table, and one table for each scaling. A missed goal or an unmeasured
 * case clears allMet_, while anyFailed_ is set only by errored runs.
 */
#include "comparison_reporter.h"

#include <cstdio>
#include <ostream>
#include <utility>

namespace quelba::bench {

ComparisonReporter::ComparisonReporter(std::string subject, std::string reference, std::vector<Goal> goals,
                                       std::vector<Scaling> scalings, std::vector<std::string> besides)
    : subject_(std::move(subject)),
      reference_(std::move(reference)),
      goals_(std::move(goals)),
      scalings_(std::move(scalings)),
      besides_(std::move(besides)) {}

void ComparisonReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // With repetitions the median of the rounds counts (it comes last);
    // without, the one run.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
    const std::string& name = run.run_name.function_name;
    const std::size_t slash = name.rfind('/');
    // Names with no slash are not recorded. For example, "Startup/checker" splits into case
    // "Startup" and side "checker", and "Check/8/qt" gives case "Check/8".
    if (slash == std::string::npos) continue;
    const std::string caseName = name.substr(0, slash);
    const std::string side = name.substr(slash + 1);
    // figures_ is a sorted map, so cases_ is what keeps the cases in the order they were first
    // reported; that is the order of every table.
    if (!figures_.count(caseName)) cases_.push_back(caseName);
    Figure& figure = figures_[caseName][side];
    if (run.error_occurred) {
      figure.error = run.error_message;
      anyFailed_ = true;
    } else {
      // Converts the run's own time unit to milliseconds. For example, 2,500,000 ns × 1e3 / 1e9
      // gives 2.5.
      figure.milliseconds = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [counter, value] : run.counters) figure.counters[counter] = value.value;
    }
  }
}

// For each extra side, prints its value and the subject's value divided by it. If the counter name
// is empty the value is the milliseconds, otherwise it is that counter. A missing side, an errored
// side, a missing counter or a value of zero or less prints dashes. For example, a subject of 10
// against 4 gives "4.0000 2.50".
std::string ComparisonReporter::besideColumns(const std::map<std::string, Figure>& sides, double subjectValue,
                                              const std::string& counter) const {
  std::string columns;
  for (const std::string& beside : besides_) {
    char text[64];
    const auto side = sides.find(beside);
    const Figure* figure = side == sides.end() || !side->second.error.empty() ? nullptr : &side->second;
    double value = 0;
    if (figure && counter.empty()) value = figure->milliseconds;
    if (figure && !counter.empty() && figure->counters.count(counter)) value = figure->counters.at(counter);
    if (value > 0) {
      std::snprintf(text, sizeof text, " %14.4f %8.2f", value, subjectValue / value);
    } else {
      std::snprintf(text, sizeof text, " %14s %8s", "-", "-");
    }
    columns += text;
  }
  return columns;
}

void ComparisonReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::ostream& out = GetOutputStream();
  char line[256];
  std::string besideHeads;
  for (const std::string& beside : besides_) {
    std::snprintf(line, sizeof line, " %14s %8s", (beside + " ms").c_str(), "ratio");
    besideHeads += line;
  }
  std::snprintf(line, sizeof line, "\n%-40s %12s %12s %8s%s  %s\n", "case", (subject_ + " ms").c_str(),
                (reference_ + " ms").c_str(), "ratio", besideHeads.c_str(), "goal");
  out << line;
  for (const std::string& caseName : cases_) {
    const auto& sides = figures_[caseName];
    const auto subject = sides.find(subject_);
    const auto reference = sides.find(reference_);
    // A case that lacks the subject or the reference is skipped and does not count against
    // allMet_.
    if (subject == sides.end() || reference == sides.end()) continue;
    if (!subject->second.error.empty() || !reference->second.error.empty()) {
      allMet_ = false;
      // The two error strings are printed back to back; either one may be empty.
      out << caseName << ": not measured: " << subject->second.error << reference->second.error << "\n";
      continue;
    }
    const double ms = subject->second.milliseconds;
    const double referenceMs = reference->second.milliseconds;
    // When the reference time is zero the ratio is 0, and every goal for that case then counts as
    // missed because the check below also needs referenceMs > 0.
    const double ratio = referenceMs > 0 ? ms / referenceMs : 0;
    std::string verdict;
    for (const Goal& goal : goals_) {
      // rfind(prefix, 0) == 0 is a starts-with test, so an empty prefix matches every case. Each
      // matching goal adds its own verdict, joined with "; ". For example, 12 ms against 8 ms
      // gives 1.5, which meets a goal of 2.
      if (caseName.rfind(goal.casePrefix, 0) != 0) continue;
      const bool met = referenceMs > 0 && ratio <= goal.maxRatio;
      allMet_ = allMet_ && met;
      char text[64];
      std::snprintf(text, sizeof text, "%sratio <= %g: %s", verdict.empty() ? "" : "; ", goal.maxRatio,
                    met ? "met" : "MISSED");
      verdict += text;
    }
    std::snprintf(line, sizeof line, "%-40s %12.4f %12.4f %8.2f%s  %s\n", caseName.c_str(), ms, referenceMs, ratio,
                  besideColumns(sides, ms).c_str(), verdict.c_str());
    out << line;
  }
  reportCounters(out);
  for (const Scaling& scaling : scalings_) reportScaling(out, scaling);
  out.flush();
}

// Lists each counter that both the subject and the reference report for a case. The heading is
// printed only when the first such pair is found, so no counters means no table.
void ComparisonReporter::reportCounters(std::ostream& out) {
  char line[256];
  bool headed = false;
  for (const std::string& caseName : cases_) {
    const auto& sides = figures_[caseName];
    const auto subject = sides.find(subject_);
    const auto reference = sides.find(reference_);
    if (subject == sides.end() || reference == sides.end()) continue;
    for (const auto& [counter, value] : subject->second.counters) {
      const auto referenceValue = reference->second.counters.find(counter);
      if (referenceValue == reference->second.counters.end()) continue;
      if (!headed) {
        std::string besideHeads;
        for (const std::string& beside : besides_) {
          std::snprintf(line, sizeof line, " %14s %8s", beside.c_str(), "ratio");
          besideHeads += line;
        }
        std::snprintf(line, sizeof line, "\n%-40s %-12s %12s %12s %8s%s\n", "case", "counter", subject_.c_str(),
                      reference_.c_str(), "ratio", besideHeads.c_str());
        out << line;
        headed = true;
      }
      // When the reference's counter is zero or less, the ratio is 0.
      const double ratio = referenceValue->second > 0 ? value / referenceValue->second : 0;
      std::snprintf(line, sizeof line, "%-40s %-12s %12.4f %12.4f %8.2f%s\n", caseName.c_str(), counter.c_str(), value,
                    referenceValue->second, ratio, besideColumns(sides, value, counter).c_str());
      out << line;
    }
  }
}

// Pairs each case whose name contains the larger label with the case named by swapping in the
// smaller label, then compares the subject's large time over its small time against maxRatio. The
// header row is printed even when no case matches.
void ComparisonReporter::reportScaling(std::ostream& out, const Scaling& scaling) {
  char line[256];
  const std::string small = subject_ + " " + scaling.smaller;
  const std::string large = subject_ + " " + scaling.larger;
  const std::string referenceSmall = reference_ + " " + scaling.smaller;
  const std::string referenceLarge = reference_ + " " + scaling.larger;
  std::snprintf(line, sizeof line, "\n%-56s %14s %14s %8s %14s %14s %8s  %s\n", "case", (small + " ms").c_str(),
                (large + " ms").c_str(), "ratio", (referenceSmall + " ms").c_str(), (referenceLarge + " ms").c_str(),
                "ratio", "goal");
  out << line;
  for (const std::string& largeCase : cases_) {
    const std::size_t at = largeCase.find(scaling.larger);
    if (at == std::string::npos) continue;
    // Only the first occurrence is replaced, and the work is done on a copy. For example, with
    // larger "1000" and smaller "10", "Check/1000" becomes "Check/10".
    const std::string smallCase = std::string(largeCase).replace(at, scaling.larger.size(), scaling.smaller);
    const auto smallSides = figures_.find(smallCase);
    if (smallSides == figures_.end()) continue;
    const auto& largeSides = figures_[largeCase];
    const auto figure = [](const std::map<std::string, Figure>& sides, const std::string& side) {
      const auto it = sides.find(side);
      // A missing or errored side gives -1. The check below then reports it as not measured.
      return it == sides.end() || !it->second.error.empty() ? -1.0 : it->second.milliseconds;
    };
    const double subjectSmall = figure(smallSides->second, subject_);
    const double subjectLarge = figure(largeSides, subject_);
    const double refSmall = figure(smallSides->second, reference_);
    const double refLarge = figure(largeSides, reference_);
    if (subjectSmall <= 0 || subjectLarge < 0) {
      allMet_ = false;
      out << largeCase << ": not measured\n";
      continue;
    }
    const double ratio = subjectLarge / subjectSmall;
    const bool met = ratio <= scaling.maxRatio;
    allMet_ = allMet_ && met;
    // The reference's figures where the case has one.
    char reference[64] = "";
    if (refSmall > 0 && refLarge >= 0) {
      std::snprintf(reference, sizeof reference, "%14.4f %14.4f %8.2f", refSmall, refLarge, refLarge / refSmall);
    } else {
      std::snprintf(reference, sizeof reference, "%14s %14s %8s", "-", "-", "-");
    }
    std::snprintf(line, sizeof line, "%-56s %14.4f %14.4f %8.2f %s  ratio <= %g: %s\n", largeCase.c_str(), subjectSmall,
                  subjectLarge, ratio, reference, scaling.maxRatio, met ? "met" : "MISSED");
    out << line;
  }
}

// Returns false when arguments that Google Benchmark does not recognize remain after
// initialization.
bool initializeBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

int runBenchmarks(ComparisonReporter& reporter) {
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The exit code reflects only errored runs; missed goals do not change it.
  return reporter.anyFailed() ? 1 : 0;
}

}  // namespace quelba::bench
