// A serial number of a process that has gone, or one that names a live pid
// with another start time (what a reused pid looks like), answers procNotFound
// from every call and reaches no process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "child_process.h"
#include "send_event.h"
#include "term_recorder.h"
#include "macos/apple_events.h"
#include "macos/cf_ref.h"
#include "macos/process_manager.h"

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

TEST_F(GoneProcess, ReusedPidWithAnotherStartTimeIsNeverReached) {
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

}  // namespace
