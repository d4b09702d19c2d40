// Under a sandbox that refuses pidfds, the Process Manager still finds, names
// and signals processes (by their start time), and a stale serial number still
// reaches nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "macos/cf_ref.h"
#include "macos/process_manager.h"
#include "pid_namespace.h"
#include "pidfd_refusal.h"
#include "serial_number_matchers.h"

namespace {

std::string nameOf(const ProcessSerialNumber& psn, OSStatus* result) {
  CFStringRef name = nullptr;
  *result = CopyProcessName(&psn, &name);
  if (!name) return {};
  const macos::CFRef<CFStringRef> kept(name);
  char bytes[1024] = {};
  CFStringGetCString(name, bytes, sizeof bytes, kCFStringEncodingUTF8);
  return bytes;
}

// How often the walk answers `psn`.
int timesWalked(const ProcessSerialNumber& psn) {
  int times = 0;
  ProcessSerialNumber walker{0, kNoProcess};
  while (GetNextProcess(&walker) == noErr) times += walker == psn ? 1 : 0;
  return times;
}

// Each fault is a line on stderr; the exit status is their number.
[[noreturn]] void report(const std::vector<std::string>& faults) {
  for (const auto& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
  std::fflush(stderr);
  std::_Exit(static_cast<int>(faults.size()));
}

// Runs in a process of its own, which the filter then holds for good (and
// whose Process Manager has not yet looked at pidfds).
[[noreturn]] void checkUnderTheFilter(int refusal) {
  std::vector<std::string> faults;
  auto expect = [&](bool held, const std::string& fault) {
    if (!held) faults.push_back(fault);
  };
  const std::string refused = quelba::test::refusePidfds(refusal);
  if (!refused.empty()) {
    std::fprintf(stderr, "no sandbox: %s\n", refused.c_str());
    std::exit(1);
  }
  ProcessSerialNumber self{};
  expect(GetCurrentProcess(&self) == noErr, "GetCurrentProcess failed");
  expect(timesWalked(self) == 1, "the walk did not find the current process once");
  OSStatus named = noErr;
  const std::string name = nameOf(self, &named);
  expect(named == noErr && name == std::filesystem::read_symlink("/proc/self/exe").filename().string(),
         "CopyProcessName answered " + std::to_string(named) + " '" + name + "' for the current process");

  const pid_t child = quelba::test::startSleeper();
  ProcessSerialNumber kept{};
  expect(GetProcessForPID(child, &kept) == noErr, "GetProcessForPID failed for a child");
  expect(timesWalked(kept) == 1, "the walk did not find a child once");
  // Only a process that is ours, by its pid and its parent, is killed.
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  const bool ours = GetProcessInformation(&kept, &info) == noErr && info.processNumber.highLongOfPSN ==
                    static_cast<UInt32>(child) && info.processLauncher == self;
  expect(ours, "GetProcessInformation did not show the child as ours");
  int status = 0;
  if (ours) {
    const OSErr killed = KillProcess(&kept);
    expect(killed == noErr, "KillProcess answered " + std::to_string(killed));
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    expect(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the child was not killed");
  } else {
    quelba::test::endSleeper(child);
  }
  // Exited and reaped: its serial number reaches nothing.
  pid_t pid = 0;
  expect(GetProcessPID(&kept, &pid) == procNotFound, "GetProcessPID found the reaped child");
  expect(nameOf(kept, &named).empty() && named == procNotFound, "CopyProcessName named the reaped child");
  expect(KillProcess(&kept) == procNotFound, "KillProcess found the reaped child");
  expect(timesWalked(kept) == 0, "the walk found the reaped child");
  report(faults);
}

// A sandbox's answer to the pidfd calls: EPERM from profiles that refuse
// every call they do not know, ENOSYS from others (and from old kernels).
class WithoutPidfds : public ::testing::TestWithParam<int> {};

TEST_P(WithoutPidfds, TheWalkNamesAndKillsAndAStaleSerialReachesNothing) {
  // A fresh process: this one may already have found pidfds, and keeps to that.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(checkUnderTheFilter(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Refusals, WithoutPidfds, ::testing::Values(EPERM, ENOSYS),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == EPERM ? "EPERM" : "ENOSYS");
                         });

// A process that found pidfds and is refused them only later (a sandbox
// entered after its first call) keeps its serial numbers' form: it then
// finds no process, and signals none, rather than mix two kinds of serial
// numbers.
[[noreturn]] void checkARefusalAfterTheFirstCall() {
  std::vector<std::string> faults;
  ProcessSerialNumber self{};
  if (GetCurrentProcess(&self) != noErr) faults.push_back("GetCurrentProcess failed before the filter");
  const pid_t child = quelba::test::startSleeper();
  ProcessSerialNumber kept{};
  if (GetProcessForPID(child, &kept) != noErr) faults.push_back("no serial number for the child");
  const std::string refused = quelba::test::refusePidfds();
  if (!refused.empty()) faults.push_back("no sandbox: " + refused);
  ProcessSerialNumber now{};
  const OSErr current = GetCurrentProcess(&now);
  if (current != procNotFound && !(current == noErr && now == self))
    faults.push_back("GetCurrentProcess answered a serial number of another form");
  if (KillProcess(&kept) == noErr || quelba::test::wasSignalled(child)) faults.push_back("the child was signalled");
  quelba::test::endSleeper(child);
  report(faults);
}

TEST(WithoutPidfdsLater, SerialNumbersKeepTheirFormAndNothingIsSignalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(checkARefusalAfterTheFirstCall(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
