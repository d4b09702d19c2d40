// A whole walk of the process list through the shipped plug-in in the real
// host, as a program lists processes: ProcessZQV's GetFirstProcess, then
// GetNextProcess until it answers false, reading Name and ProcessID of every
// entry. Measured with 10 and with 500 processes of ours alive, each without
// and with an X display; every figure is the time per entry of the walk.
// Goals (goals.h): an entry with 500 processes costs at most 3 times one with 10 (the
// walk is linear), and a display at most doubles the cost of an entry.
//
// Run as root, the benchmark takes a user id of its own for the walks, so that
// the processes of ours are exactly the benchmark and the children it starts.
#include <benchmark/benchmark.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "comparison_reporter.h"
#include "goals.h"
#include "gui/framework_run.h"
#include "host/plugin_registry.h"
#include "pid_namespace.h"
#include "runtime/string.h"
#include "x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uid_t kWalkerId = 47321;  // a user id no one else on the machine uses
constexpr int kSmall = 10;
constexpr int kLarge = 500;
const char* const kWithout = "walk without display";
const char* const kWith = "walk with display";

// ProcessZQV's members, bound by their signature strings as a program's are.
struct ProcessMembers {
  qx::Ref<qx::Object> object;
  void (*first)(VELTobjectStruct*) = nullptr;
  bool (*next)(VELTobjectStruct*) = nullptr;
  VELTstringStruct* (*name)(VELTobjectStruct*, std::int32_t) = nullptr;
  std::int32_t nameParam = 0;
  std::int32_t (*processID)(VELTobjectStruct*, std::int32_t) = nullptr;
  std::int32_t processIDParam = 0;

  bool bind() {
    const auto& registry = qx::host::PluginRegistry::instance();
    const auto* process = registry.findClass("ProcessZQV");
    const auto name = registry.findProperty("ProcessZQV", "Name");
    const auto id = registry.findProperty("ProcessZQV", "ProcessID");
    if (!process || !name || !id) return false;
    object = process->newInstance();
    first = reinterpret_cast<decltype(first)>(registry.lookup("ProcessZQV.GetFirstProcess"));
    next = reinterpret_cast<decltype(next)>(registry.lookup("ProcessZQV.GetNextProcess as boolean"));
    this->name = reinterpret_cast<decltype(this->name)>(name->property->getter);
    nameParam = name->property->param;
    processID = reinterpret_cast<decltype(processID)>(id->property->getter);
    processIDParam = id->property->param;
    return object && first && next && this->name && processID;
  }

  // One whole walk; answers the pids it read.
  std::vector<pid_t> walk() {
    std::vector<pid_t> pids;
    VELTobjectStruct* self = object->abi();
    first(self);
    do {
      const qx::String text = qx::String::adopt(name(self, nameParam));
      benchmark::DoNotOptimize(text.abi());
      pids.push_back(processID(self, processIDParam));
    } while (next(self));
    return pids;
  }
};

// Children that wait until killed; they die with the benchmark.
class Children {
 public:
  ~Children() { resize(0); }
  void resize(std::size_t count) {
    while (pids_.size() > count) {
      quelba::test::endSleeper(pids_.back());
      pids_.pop_back();
    }
    while (pids_.size() < count) {
      const pid_t child = quelba::test::startSleeper();
      if (child < 0) return;
      pids_.push_back(child);
    }
  }
  const std::vector<pid_t>& pids() const { return pids_; }

 private:
  std::vector<pid_t> pids_;
};

ProcessMembers members;
Children children;

void walkBenchmark(benchmark::State& state, int processes, const std::string& display) {
  if (display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", display.c_str(), 1);
  }
  children.resize(static_cast<std::size_t>(processes - 1));  // and the benchmark itself
  double entries = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::vector<pid_t> pids = members.walk();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds / static_cast<double>(pids.size()));
    entries = static_cast<double>(pids.size());
    for (const pid_t child : children.pids()) {
      if (std::count(pids.begin(), pids.end(), child) != 1) {
        state.SkipWithError("the walk did not list every child once");
        return;
      }
    }
  }
  state.counters["entries"] = entries;
}

// Also sets each walk with a display beside the same walk without one.
class WalkReporter : public quelba::bench::ComparisonReporter {
 public:
  WalkReporter()
      : ComparisonReporter(std::to_string(kLarge) + " processes", std::to_string(kSmall) + " processes",
                           {{"walk", quelba::bench::kManyProcessesWalkRatio}}) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ComparisonReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      perEntry_[run.run_name.function_name] =
          run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }

  void Finalize() override {
    ComparisonReporter::Finalize();
    std::ostream& out = GetOutputStream();
    char line[256];
    std::snprintf(line, sizeof line, "\n%-40s %12s %12s %8s  %s\n", "ms per entry", "display", "no display", "ratio",
                  "goal");
    out << line;
    for (const int processes : {kSmall, kLarge}) {
      const std::string side = "/" + std::to_string(processes) + " processes";
      const auto with = perEntry_.find(kWith + side);
      const auto without = perEntry_.find(kWithout + side);
      if (with == perEntry_.end() || without == perEntry_.end()) continue;
      const double ratio = with->second / without->second;
      std::snprintf(line, sizeof line, "%-40s %12.4f %12.4f %8.2f  ratio <= %g: %s\n",
                    (std::to_string(processes) + " processes").c_str(), with->second, without->second, ratio,
                    quelba::bench::kDisplayWalkRatio, ratio <= quelba::bench::kDisplayWalkRatio ? "met" : "MISSED");
      out << line;
    }
    out.flush();
  }

 private:
  std::map<std::string, double> perEntry_;
};

// Run as root: takes a user id of its own, keeping root as the saved id to
// end the X server with.
bool becomeWalker() {
  return setgroups(0, nullptr) == 0 && setresgid(kWalkerId, kWalkerId, 0) == 0 &&
         setresuid(kWalkerId, kWalkerId, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!quelba::bench::initializeBenchmarks(argc, argv)) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  quelba::bench::XvfbServer server;
  if (!server.running()) {
    std::fprintf(stderr, "%s\n", server.problem().c_str());
    return 1;
  }
  qx::RuntimeInit(argc, argv, QUELBA_PLUGIN_DIR);
  qx::_RuntimeInitExternalClasses();
  if (!members.bind()) {
    std::fprintf(stderr, "ProcessZQV's members are not registered\n");
    return 1;
  }
  const bool asRoot = geteuid() == 0;
  if (asRoot && !becomeWalker()) {
    std::perror("taking a user id of its own");
    return 1;
  }
  for (const int processes : {kSmall, kLarge}) {
    for (const bool withDisplay : {false, true}) {
      const std::string name =
          std::string(withDisplay ? kWith : kWithout) + "/" + std::to_string(processes) + " processes";
      const std::string display = withDisplay ? server.display() : std::string();
      benchmark::RegisterBenchmark(
          name.c_str(), [processes, display](benchmark::State& state) { walkBenchmark(state, processes, display); })
          ->UseManualTime()
          ->Iterations(withDisplay && processes == kLarge ? 3 : 10)
          ->Unit(benchmark::kMillisecond);
    }
  }
  WalkReporter reporter;
  const int status = quelba::bench::runBenchmarks(reporter);
  children.resize(0);
  members.object.reset();
  if (asRoot && seteuid(0) != 0) std::perror("taking root back to end the X server");
  qx::RuntimeExit();
  return status;
}
