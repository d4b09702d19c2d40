// Serial numbers name a process by pid and an identity of its own; the reserved ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "child_process.h"
#include "macos/process_manager.h"

namespace {

using quelba::test::ChildProcess;

// Both lookups must agree on the whole serial number, and the reserved number must name this same
// process, so that code holding either form addresses one process.
TEST(SerialNumber, CurrentProcessIsNamedByPidAndIsNotTheReservedNumber) {
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  EXPECT_EQ(me.highLongOfPSN, static_cast<UInt32>(getpid()));

  ProcessSerialNumber byPid{};
  ASSERT_EQ(GetProcessForPID(getpid(), &byPid), noErr);
  EXPECT_EQ(byPid.highLongOfPSN, me.highLongOfPSN);
  EXPECT_EQ(byPid.lowLongOfPSN, me.lowLongOfPSN);

  // The high long of zero with kCurrentProcess in the low long is the reserved spelling for "the
  // caller", as opposed to its real pid-based number.
  const ProcessSerialNumber reserved{0, kCurrentProcess};
  Boolean same = false;
  ASSERT_EQ(SameProcess(&reserved, &me, &same), noErr);
  EXPECT_TRUE(same);
  pid_t pid = 0;
  ASSERT_EQ(GetProcessPID(&reserved, &pid), noErr);
  EXPECT_EQ(pid, getpid());
}

// Each call is given either a reserved number that names no real process (kNoProcess,
// kSystemProcess) or a null pointer where it writes or reads, and must answer paramErr rather than
// act.
TEST(SerialNumber, ReservedAndNullArgumentsAreRefused) {
  const ProcessSerialNumber none{0, kNoProcess};
  const ProcessSerialNumber system{0, kSystemProcess};
  const ProcessSerialNumber current{0, kCurrentProcess};
  pid_t pid = 0;
  EXPECT_EQ(GetProcessPID(&none, &pid), paramErr);
  EXPECT_EQ(GetProcessPID(&system, &pid), paramErr);
  EXPECT_EQ(GetProcessPID(nullptr, &pid), paramErr);
  EXPECT_EQ(GetProcessPID(&current, nullptr), paramErr);
  EXPECT_EQ(GetCurrentProcess(nullptr), paramErr);
  EXPECT_EQ(GetProcessForPID(getpid(), nullptr), paramErr);
  Boolean same = true;
  EXPECT_EQ(SameProcess(&none, &current, &same), paramErr);
  EXPECT_EQ(SameProcess(&current, &current, nullptr), paramErr);
  EXPECT_EQ(KillProcess(&none), paramErr);
  EXPECT_EQ(KillProcess(&system), paramErr);
}

TEST(SerialNumber, IdsThatAreNoProcessAreNotFound) {
  ProcessSerialNumber psn{};
  // 0 and -1 are not pids of single processes, and 0x7FFFFFF0 is far above any pid a Linux kernel
  // hands out.
  for (const pid_t pid : {pid_t{0}, pid_t{-1}, pid_t{0x7FFFFFF0}}) {
    EXPECT_EQ(GetProcessForPID(pid, &psn), procNotFound) << pid;
  }
  // This high long does not fit a positive pid_t, so it must not be turned into a pid that names
  // something.
  const ProcessSerialNumber hugePid{0xFFFFFFF0u, 1};
  pid_t pid = 0;
  EXPECT_EQ(GetProcessPID(&hugePid, &pid), procNotFound);
}

TEST(SerialNumber, AThreadIdIsNoProcess) {
  // /proc answers for a thread's id too; it must not become a serial number
  // that signals would then be aimed at.
  std::promise<pid_t> threadId;
  // The worker blocks on `done` so that its thread id stays alive during the lookup; if the thread
  // ended first, procNotFound would prove nothing.
  std::promise<void> done;
  std::thread worker([&] {
    threadId.set_value(gettid());
    done.get_future().wait();
  });
  const pid_t tid = threadId.get_future().get();
  ProcessSerialNumber psn{};
  EXPECT_EQ(GetProcessForPID(tid, &psn), procNotFound);
  done.set_value();
  worker.join();
}

TEST(SerialNumber, SameProcessTellsProcessesApartAndChecksTheIdentity) {
  auto first = ChildProcess::helper({"sleep"});
  auto second = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(first.waitReady());
  ASSERT_TRUE(second.waitReady());
  ProcessSerialNumber a{}, b{}, me{};
  ASSERT_EQ(GetProcessForPID(first.pid(), &a), noErr);
  ASSERT_EQ(GetProcessForPID(second.pid(), &b), noErr);
  ASSERT_EQ(GetCurrentProcess(&me), noErr);

  struct Case {
    const char* what;
    ProcessSerialNumber left, right;
    OSErr result;
    bool same;
  };
  // The pid is right but the low long is not the identity recorded for that process, so
  // SameProcess must refuse the pair instead of comparing pids alone.
  const ProcessSerialNumber forged{a.highLongOfPSN, a.lowLongOfPSN + 1};
  const Case cases[] = {
      {"a process with itself", a, a, noErr, true},
      {"two children", a, b, noErr, false},
      {"child and caller", a, me, noErr, false},
      {"the caller both ways", me, ProcessSerialNumber{0, kCurrentProcess}, noErr, true},
      {"right pid, wrong identity", a, forged, procNotFound, false},
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected answer means a call that never writes `same`
    // fails the check.
    Boolean same = !c.same;
    EXPECT_EQ(SameProcess(&c.left, &c.right, &same), c.result) << c.what;
    if (c.result == noErr) {
      EXPECT_EQ(same != 0, c.same) << c.what;
    }
  }
}

}  // namespace
