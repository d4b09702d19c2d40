// A serial number of a process that has gone, or one that names a live pid
// with another identity (what a reused pid looks like), answers procNotFound
// from every call and reaches no process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "child_process.h"
#include "macos/apple_events.h"
#include "macos/cf_ref.h"
#include "macos/process_manager.h"
#include "macos/testing.h"
#include "pid_namespace.h"
#include "send_event.h"
#include "term_recorder.h"

namespace {

using quelba::test::ChildProcess;
using namespace std::chrono_literals;

struct Call {
  const char* name;
  std::function<OSStatus(const ProcessSerialNumber&)> run;
};

const std::vector<Call>& everyCall() {
  static const std::vector<Call> calls = {
      {"GetProcessInformation",
       [](const ProcessSerialNumber& p) {
         ProcessInfoRec info{};
         info.processInfoLength = sizeof info;
         return static_cast<OSStatus>(GetProcessInformation(&p, &info));
       }},
      {"CopyProcessName",
       [](const ProcessSerialNumber& p) {
         CFStringRef name = nullptr;
         const OSStatus result = CopyProcessName(&p, &name);
         if (name) CFRelease(name);
         return result;
       }},
      {"GetProcessBundleLocation",
       [](const ProcessSerialNumber& p) {
         FSRef ref{};
         return GetProcessBundleLocation(&p, &ref);
       }},
      {"GetProcessPID",
       [](const ProcessSerialNumber& p) {
         pid_t pid = 0;
         return GetProcessPID(&p, &pid);
       }},
      {"SameProcess",
       [](const ProcessSerialNumber& p) {
         Boolean same = false;
         return static_cast<OSStatus>(SameProcess(&p, &p, &same));
       }},
      {"GetNextProcess does not fail but skips it",
       [](const ProcessSerialNumber& p) {
         ProcessSerialNumber walker{0, kNoProcess};
         while (GetNextProcess(&walker) == noErr)
           if (walker.highLongOfPSN == p.highLongOfPSN && walker.lowLongOfPSN == p.lowLongOfPSN) return OSStatus{noErr};
         return OSStatus{procNotFound};
       }},
      {"KillProcess", [](const ProcessSerialNumber& p) { return static_cast<OSStatus>(KillProcess(&p)); }},
      {"SetFrontProcess", [](const ProcessSerialNumber& p) { return static_cast<OSStatus>(SetFrontProcess(&p)); }},
      {"SetFrontProcessWithOptions",
       [](const ProcessSerialNumber& p) { return SetFrontProcessWithOptions(&p, kSetFrontProcessFrontWindowOnly); }},
      {"ShowHideProcess hide",
       [](const ProcessSerialNumber& p) { return static_cast<OSStatus>(ShowHideProcess(&p, false)); }},
      {"ShowHideProcess show",
       [](const ProcessSerialNumber& p) { return static_cast<OSStatus>(ShowHideProcess(&p, true)); }},
      {"TransformProcessType",
       [](const ProcessSerialNumber& p) { return TransformProcessType(&p, kProcessTransformToForegroundApplication); }},
      {"IsProcessVisible",
       [](const ProcessSerialNumber& p) { return IsProcessVisible(&p) ? OSStatus{noErr} : OSStatus{procNotFound}; }},
      {"ProcessInformationCopyDictionary",
       [](const ProcessSerialNumber& p) {
         CFDictionaryRef info = ProcessInformationCopyDictionary(&p, kProcessDictionaryIncludeAllInformationMask);
         if (!info) return OSStatus{procNotFound};
         CFRelease(info);
         return OSStatus{noErr};
       }},
      {"quit event", [](const ProcessSerialNumber& p) { return sendEvent(p, kCoreEventClass, kAEQuitApplication); }},
      {"other event", [](const ProcessSerialNumber& p) { return sendEvent(p, kCoreEventClass, 0x6F646F63); }},
  };
  return calls;
}

void expectEveryCallFails(const ProcessSerialNumber& psn) {
  for (const Call& call : everyCall()) EXPECT_EQ(call.run(psn), procNotFound) << call.name;
}

using GoneProcess = TermRecorder;

TEST_F(GoneProcess, KeptSerialNumberOfAKilledChildIsNotFoundEverywhere) {
  ProcessSerialNumber kept{};
  {
    auto child = ChildProcess::helper({"sleep"});
    ASSERT_TRUE(child.waitReady());
    ASSERT_EQ(GetProcessForPID(child.pid(), &kept), noErr);
    ASSERT_EQ(KillProcess(&kept), noErr);
    ASSERT_TRUE(child.waitExit(10s).has_value());
  }
  expectEveryCallFails(kept);
  // New processes, perhaps on a recycled pid, change nothing.
  std::vector<ChildProcess> newcomers;
  for (int i = 0; i < 4; ++i) newcomers.push_back(ChildProcess::helper({"sleep"}));
  for (auto& newcomer : newcomers) ASSERT_TRUE(newcomer.waitReady());
  expectEveryCallFails(kept);
  for (auto& newcomer : newcomers) EXPECT_TRUE(newcomer.running());
}

TEST_F(GoneProcess, AZombieHasGone) {
  auto child = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(child.waitReady());
  ProcessSerialNumber psn{};
  ASSERT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
  ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
  // Not reaped yet: the pid stays taken, but the process has exited.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  pid_t pid = 0;
  while (GetProcessPID(&psn, &pid) == noErr && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(GetProcessPID(&psn, &pid), procNotFound);
  ProcessSerialNumber again{};
  EXPECT_EQ(GetProcessForPID(child.pid(), &again), procNotFound);
}

TEST_F(GoneProcess, ReusedPidWithAnotherIdentityIsNeverReached) {
  auto child = ChildProcess::helper({"record-term", record_});
  ASSERT_TRUE(child.waitReady());
  ProcessSerialNumber real{};
  ASSERT_EQ(GetProcessForPID(child.pid(), &real), noErr);
  for (const UInt32 shift : {1u, 0x80000000u, 0xFFFFFFFFu}) {
    const ProcessSerialNumber forged{real.highLongOfPSN, real.lowLongOfPSN + shift};
    expectEveryCallFails(forged);
  }
  EXPECT_TRUE(child.running()) << "neither killed nor asked to quit";
  EXPECT_EQ(recorded(), "");
  // The real serial number still works.
  pid_t pid = 0;
  EXPECT_EQ(GetProcessPID(&real, &pid), noErr);
  EXPECT_EQ(pid, child.pid());
}

// As the first process of its own pid namespace: start A, take its serial
// number, end A, start B on A's pid at once (so that both may start in one
// clock tick), then try every call with A's serial number. Answers the number
// of rounds in which B took A's pid, then one line for each fault with the
// number of rounds in which it happened.
std::string staleSerialRounds(int rounds) {
  int reused = 0;
  std::map<std::string, int> faults;
  for (int round = 0; round < rounds; ++round) {
    ProcessSerialNumber stale{};
    OSStatus found = procNotFound;
    const pid_t b = quelba::test::replaceOnSamePid([&](pid_t a) { found = GetProcessForPID(a, &stale); });
    if (found != noErr) ++faults["no serial number for A"];
    if (b < 0 || found != noErr) continue;
    ++reused;
    for (const Call& call : everyCall()) {
      if (call.run(stale) != procNotFound) ++faults[std::string(call.name) + " did not answer procNotFound"];
    }
    pid_t pid = 0;
    if (GetProcessPID(&stale, &pid) == noErr || pid == b) ++faults["GetProcessPID answered B's pid"];
    // The walk goes on from A's place with the newer process on its pid.
    ProcessSerialNumber walker = stale, bSerial{};
    if (GetNextProcess(&walker) != noErr || GetProcessForPID(b, &bSerial) != noErr ||
        walker.highLongOfPSN != bSerial.highLongOfPSN || walker.lowLongOfPSN != bSerial.lowLongOfPSN)
      ++faults["the walk from A's serial number did not go on with B"];
    if (quelba::test::wasSignalled(b)) ++faults["B was killed or sent the quit event"];
    quelba::test::endSleeper(b);
  }
  std::ostringstream report;
  report << reused << " reused\n";
  for (const auto& [fault, times] : faults) report << fault << ": " << times << " of " << rounds << " rounds\n";
  return report.str();
}

TEST(ReusedPid, AStaleSerialNumberNeverReachesTheProcessOnItsPid) {
  constexpr int kRounds = 200;
  const auto run = quelba::test::runInNewPidNamespace([] { return staleSerialRounds(kRounds); });
  QUELBA_SKIP_OR_FAIL_WITHOUT_NAMESPACE(run, "to force a pid's reuse");
  ASSERT_TRUE(run.finished) << run.output;
  std::istringstream lines(run.output);
  int reused = 0;
  lines >> reused;
  std::string faults;
  std::getline(lines, faults);
  std::getline(lines, faults, '\0');
  EXPECT_EQ(faults, "") << "calls with the serial number of a process that has gone";
  EXPECT_EQ(reused, kRounds) << "rounds in which B took A's pid";
}

// The calls that read a process's executable after checking its serial
// number, each answering what it reported of the process, or "procNotFound".
struct ExecutableRead {
  const char* name;
  std::function<std::string(const ProcessSerialNumber&)> run;
};

std::string failure(OSStatus result) {
  return result == procNotFound ? "procNotFound" : "error " + std::to_string(result);
}

std::string utf8(CFStringRef text) {
  char bytes[4096] = {};
  if (!text || !CFStringGetCString(text, bytes, sizeof bytes, kCFStringEncodingUTF8)) return "no text";
  return bytes;
}

const std::vector<ExecutableRead>& executableReads() {
  static const std::vector<ExecutableRead> reads = {
      {"CopyProcessName",
       [](const ProcessSerialNumber& p) -> std::string {
         CFStringRef name = nullptr;
         const OSStatus result = CopyProcessName(&p, &name);
         if (result != noErr) return failure(result);
         const macos::CFRef<CFStringRef> kept(name);
         return utf8(name);
       }},
      {"GetProcessBundleLocation",
       [](const ProcessSerialNumber& p) {
         FSRef ref{};
         const OSStatus result = GetProcessBundleLocation(&p, &ref);
         if (result != noErr) return failure(result);
         std::string path;
         return macos::FSRefGetPOSIXPath(&ref, &path) ? path : "no file";
       }},
      {"ProcessInformationCopyDictionary",
       [](const ProcessSerialNumber& p) -> std::string {
         const macos::CFRef<CFDictionaryRef> info(
             ProcessInformationCopyDictionary(&p, kProcessDictionaryIncludeAllInformationMask));
         if (!info) return "procNotFound";
         const auto executable = static_cast<CFStringRef>(CFDictionaryGetValue(info.get(), kCFBundleExecutableKey));
         return executable ? utf8(executable) : "no executable";
       }},
      {"GetProcessInformation",
       [](const ProcessSerialNumber& p) {
         FSSpec spec{};
         ProcessInfoRec info{};
         info.processInfoLength = sizeof info;
         info.processAppSpec = &spec;
         const OSStatus result = GetProcessInformation(&p, &info);
         if (result != noErr) return failure(result);
         std::string path;
         return macos::FSSpecGetPOSIXPath(&spec, &path) ? path : "no file";
       }},
  };
  return reads;
}

// The process that the hook ends and the one it starts on its pid, the
// helper program, whose file name begins with the first's command name.
pid_t gEnding = 0;
std::optional<ChildProcess> gNewcomer;

void replaceBeforeTheRead(int pid) {
  if (pid != gEnding || gNewcomer) return;
  quelba::test::endSleeper(gEnding);
  if (!quelba::test::setNextPid(gEnding)) return;
  gNewcomer.emplace(ChildProcess::helper({"sleep"}));
  gNewcomer->waitReady();
}

// As the first process of its own pid namespace: for each call, A (this
// program, named by the first 15 bytes of the helper's name, as the kernel
// keeps a longer name) is checked, then ended and replaced by B (the helper)
// on its pid right before the call reads the executable. Answers a line for
// each call that reported something of B.
std::string readsAfterAReplacement() {
  std::ostringstream faults;
  const std::string helperName = std::filesystem::path(ChildProcess::helperPath()).filename().string();
  for (const ExecutableRead& read : executableReads()) {
    char ownName[16] = {};
    prctl(PR_GET_NAME, ownName);
    prctl(PR_SET_NAME, helperName.substr(0, 15).c_str());
    gEnding = quelba::test::startSleeper();
    prctl(PR_SET_NAME, ownName);
    ProcessSerialNumber a{};
    if (GetProcessForPID(gEnding, &a) != noErr) {
      faults << read.name << ": no serial number for A\n";
      quelba::test::endSleeper(gEnding);
      continue;
    }
    ProcessManagerSetExecutableReadHookForTesting(replaceBeforeTheRead);
    const std::string answer = read.run(a);
    ProcessManagerSetExecutableReadHookForTesting(nullptr);
    if (!gNewcomer || gNewcomer->pid() != gEnding)
      faults << read.name << ": B did not take A's pid\n";
    else if (answer != "procNotFound")
      faults << read.name << " answered " << answer << "\n";
    if (!gNewcomer) quelba::test::endSleeper(gEnding);
    gNewcomer.reset();
  }
  return faults.str();
}

TEST(ReusedPid, AReadOfTheExecutableNeverReportsTheProcessThatTookThePid) {
  const auto run = quelba::test::runInNewPidNamespace(readsAfterAReplacement);
  QUELBA_SKIP_OR_FAIL_WITHOUT_NAMESPACE(run, "to force a pid's reuse");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.output, "");
}

}  // namespace
