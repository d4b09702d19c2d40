// The time from process start to the window shown: the real executable with
// its real plug-ins, started under a private Xvfb until the X server maps its
// "Quelba Checker" window, beside the same window written straight in Qt 6
// (the goal's reference: kStartupRatio) and, for scale, an empty Qt window
// with the same title. Each program's resident memory when its window is
// mapped is printed beside.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comparison_reporter.h"
#include "goals.h"
#include "x_server.h"

namespace {

using namespace std::chrono_literals;
using quelba::bench::MapWatcher;

const char* const kTitle = "Quelba Checker";

struct Launch {
  bool shown = false;
  double seconds = 0;
  double residentMiB = 0;  // when its window was mapped
  std::string problem;
};

// The resident set of a live process, in MiB; 0 when it cannot be read.
double residentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    double kilobytes = 0;
    fields >> kilobytes;
    return kilobytes / 1024;
  }
  return 0;
}

std::string logFileFor(const std::string& program) {
  return "/tmp/quelba-startup-bench-" + std::to_string(::getpid()) + "-" +
         program.substr(program.rfind('/') + 1) + ".log";
}

// Starts the program, waits for its window to be mapped, kills it.
Launch launchOnce(MapWatcher& watcher, const std::string& program) {
  Launch launch;
  const std::string log = logFileFor(program);
  watcher.discardPendingEvents();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = quelba::bench::spawnProgram(program, log);
  if (child < 0) {
    launch.problem = "cannot start " + program;
    return launch;
  }
  bool exited = false;
  const auto mapped = watcher.waitForMap(kTitle, child, 20s, exited);
  if (mapped) launch.residentMiB = residentMiB(child);
  if (!exited) quelba::bench::killAndReap(child);
  if (mapped) {
    launch.shown = true;
    launch.seconds = std::chrono::duration<double>(*mapped - start).count();
  } else {
    std::ifstream in(log);
    std::stringstream output;
    output << in.rdbuf();
    launch.problem = program + (exited ? " exited" : " showed no window") + " before its window was mapped: " +
                     output.str().substr(0, 400);
  }
  ::unlink(log.c_str());
  return launch;
}

void registerStartup(const std::string& name, const std::string& program, MapWatcher& watcher) {
  benchmark::RegisterBenchmark(name.c_str(), [program, &watcher](benchmark::State& state) {
    // One start outside the count: the libraries and fonts come into the cache.
    const Launch warmUp = launchOnce(watcher, program);
    if (!warmUp.shown) {
      state.SkipWithError(warmUp.problem.c_str());
      return;
    }
    double residentSum = 0;
    for (auto _ : state) {
      const Launch launch = launchOnce(watcher, program);
      if (!launch.shown) {
        state.SkipWithError(launch.problem.c_str());
        return;
      }
      state.SetIterationTime(launch.seconds);
      residentSum += launch.residentMiB;
    }
    state.counters["RSS MiB"] = residentSum / static_cast<double>(state.iterations());
  })
      // Timed by hand from the spawn to the MapNotify, so that killing and
      // reaping the program stays out of the figure.
      ->UseManualTime()
      ->Iterations(10)
      // Start-up times drift with the machine's load: several rounds of both
      // programs, interleaved, and the median of the rounds.
      ->Repetitions(5)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // Interleave the rounds of the programs unless the caller says otherwise.
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave.data());
  arguments.push_back(nullptr);
  argc = static_cast<int>(arguments.size()) - 1;
  argv = arguments.data();
  if (!quelba::bench::initializeBenchmarks(argc, argv)) return 2;

  quelba::bench::XvfbServer server;
  if (!server.running()) {
    std::fprintf(stderr, "startup_bench: %s\n", server.problem().c_str());
    return 1;
  }
  ::setenv("DISPLAY", server.display().c_str(), 1);
  // Both programs show real windows on that server.
  ::unsetenv("QT_QPA_PLATFORM");
  ::unsetenv("WAYLAND_DISPLAY");
  MapWatcher watcher(server.display());
  if (!watcher.connected()) {
    std::fprintf(stderr, "startup_bench: cannot connect to %s\n", server.display().c_str());
    return 1;
  }
  std::printf("X server %s\n", server.display().c_str());
  std::fflush(stdout);

  registerStartup("startup/window shown/checker", QUELBA_CHECKER_EXECUTABLE, watcher);
  registerStartup("startup/window shown/plain Qt", QUELBA_PLAIN_QT_WINDOW_EXECUTABLE, watcher);
  registerStartup("startup/window shown/empty window", QUELBA_BARE_WINDOW_EXECUTABLE, watcher);

  quelba::bench::ComparisonReporter reporter("checker", "plain Qt", {{"startup/", quelba::bench::kStartupRatio}}, {},
                                             {"empty window"});
  return quelba::bench::runBenchmarks(reporter);
}
