// GetNextProcess: the caller's processes, each once, in a stable order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "child_process.h"
#include "macos/process_manager.h"
#include "serial_number_matchers.h"

namespace {

using quelba::test::ChildProcess;

// Follows GetNextProcess from the given position until it fails and collects every serial number
// it returns. The default start {0, kNoProcess} begins before the first process. The walk must end
// with procNotFound rather than some other error.
std::vector<ProcessSerialNumber> walk(ProcessSerialNumber from = {0, kNoProcess}) {
  std::vector<ProcessSerialNumber> seen;
  ProcessSerialNumber psn = from;
  OSErr result = noErr;
  while ((result = GetNextProcess(&psn)) == noErr) {
    seen.push_back(psn);
    // A break here leaves result at noErr, so the expectation below fails instead of the test
    // hanging.
    if (seen.size() > 100000) break;  // a walk that never ends is a fault, not a hang
  }
  EXPECT_EQ(result, procNotFound);
  return seen;
}

// std::pair compares lexicographically, so serial numbers order by high word, then low word; for
// example {1, 5} < {2, 0}.
std::pair<UInt32, UInt32> keyOf(const ProcessSerialNumber& psn) { return {psn.highLongOfPSN, psn.lowLongOfPSN}; }

// Strictly ascending by the serial numbers' words: in order, none twice.
bool ascending(const std::vector<ProcessSerialNumber>& list) {
  // adjacent_find stops at the first neighbouring pair where a is not less than b. A duplicate
  // therefore fails as well as a step backwards, and an empty or one-element list counts as
  // ascending.
  return std::adjacent_find(list.begin(), list.end(),
                            [](const auto& a, const auto& b) { return !(keyOf(a) < keyOf(b)); }) == list.end();
}

size_t count(const std::vector<ProcessSerialNumber>& list, const ProcessSerialNumber& psn) {
  return static_cast<size_t>(std::count(list.begin(), list.end(), psn));
}

// Only processes alive during both walks can be compared.
std::vector<ProcessSerialNumber> common(const std::vector<ProcessSerialNumber>& list,
                                        const std::vector<ProcessSerialNumber>& other) {
  // Keeps list's elements that also appear in other, in list's order. Comparing common(a, b) with
  // common(b, a) checks that both walks put the shared processes in the same order.
  std::vector<ProcessSerialNumber> kept;
  for (const auto& psn : list)
    if (count(other, psn)) kept.push_back(psn);
  return kept;
}

class Enumeration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(older_.waitReady());
    ASSERT_TRUE(newer_.waitReady());
    ASSERT_EQ(GetProcessForPID(older_.pid(), &olderPsn_), noErr);
    ASSERT_EQ(GetProcessForPID(newer_.pid(), &newerPsn_), noErr);
    ASSERT_EQ(GetCurrentProcess(&me_), noErr);
  }
  // Members are initialized before SetUp runs, so both children are already started when it waits.
  // older_ starts first because it is declared first.
  ChildProcess older_ = ChildProcess::helper({"sleep"});
  ChildProcess newer_ = ChildProcess::helper({"sleep"});
  ProcessSerialNumber olderPsn_{}, newerPsn_{}, me_{};
};

TEST_F(Enumeration, FindsEveryOwnProcessExactlyOnceInAStableOrder) {
  const auto first = walk();
  const auto second = walk();
  for (const auto& psn : {olderPsn_, newerPsn_, me_}) {
    EXPECT_EQ(count(first, psn), 1u) << psn.highLongOfPSN;
    EXPECT_EQ(count(second, psn), 1u) << psn.highLongOfPSN;
  }
  EXPECT_EQ(common(first, second), common(second, first));
  // The walk's own order is checked, not a sorted copy, so any step out of key order fails.
  EXPECT_TRUE(ascending(first)) << "processes are listed by pid, then identity";
}

TEST(EnumerationOfMany, VisitsEachOfAFewHundredChildrenOnceInOrder) {
  constexpr int kChildren = 300;
  std::vector<ChildProcess> children;
  for (int i = 0; i < kChildren; ++i) children.push_back(ChildProcess::helper({"sleep"}));
  std::vector<ProcessSerialNumber> expected;
  for (auto& child : children) {
    ASSERT_TRUE(child.waitReady());
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
    expected.push_back(psn);
  }
  // Sorted by the same key that the walk is expected to follow, so seen can be compared to it
  // directly.
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); });

  // Other tests start processes of ours meanwhile, so the end is checked on
  // the call that reached it, not on a second call.
  ProcessSerialNumber psn{0, kNoProcess};
  std::vector<ProcessSerialNumber> seen;
  for (;;) {
    const ProcessSerialNumber before = psn;
    const OSErr result = GetNextProcess(&psn);
    if (result != noErr) {
      EXPECT_EQ(result, procNotFound);
      EXPECT_EQ(psn, before) << "the end leaves the serial number as it was";
      break;
    }
    // Only the children of this test are collected, so processes that other tests start or end
    // during the walk cannot change the result.
    if (std::find(expected.begin(), expected.end(), psn) != expected.end()) seen.push_back(psn);
  }
  EXPECT_EQ(seen, expected);
}

TEST(EnumerationOwner, LeavesOutProcessesOfOtherUsers) {
  if (getuid() != 0) GTEST_SKIP() << "starting a process of another user needs root";
  // A helper that runs under another uid and gid, which needs root to start.
  auto stranger = ChildProcess::helperAsUser(65534, 65534, {"sleep"});
  ASSERT_TRUE(stranger.waitReady());
  ProcessSerialNumber strangerPsn{};
  ASSERT_EQ(GetProcessForPID(stranger.pid(), &strangerPsn), noErr) << "any live process has a serial number";
  EXPECT_EQ(count(walk(), strangerPsn), 0u);
}

TEST_F(Enumeration, WalkGoesOnFromAProcessThatHasGone) {
  // older_ is gone before the walk starts from its serial number, so GetNextProcess must continue
  // from a position that no longer names a live process.
  older_.killAndReap();
  ProcessSerialNumber psn = olderPsn_;
  ASSERT_EQ(GetNextProcess(&psn), noErr);
  // Whatever follows, the walk from the vanished position still reaches the newer child.
  const auto rest = walk(olderPsn_);
  EXPECT_EQ(count(rest, newerPsn_), 1u);
  EXPECT_EQ(count(rest, olderPsn_), 0u);
  EXPECT_EQ(count(walk(), olderPsn_), 0u);
}

TEST(EnumerationEnd, EndsWithProcNotFoundAndLeavesTheSerialNumber) {
  // The greatest position there is: nothing can follow it, whatever else runs.
  ProcessSerialNumber last{0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_EQ(GetNextProcess(&last), procNotFound);
  EXPECT_EQ(last, (ProcessSerialNumber{0xFFFFFFFFu, 0xFFFFFFFFu}));
  // The system process's reserved number is rejected as a starting point, and so is a null
  // pointer.
  ProcessSerialNumber system{0, kSystemProcess};
  EXPECT_EQ(GetNextProcess(&system), paramErr);
  EXPECT_EQ(GetNextProcess(nullptr), paramErr);
}

TEST(EnumerationEnd, StartingFromTheCallerContinuesAfterIt) {
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  // A walk that starts from the reserved current-process number continues after the caller, so the
  // caller itself is left out of it.
  const auto fromReserved = walk({0, kCurrentProcess});
  const auto fromMe = walk(me);
  EXPECT_EQ(count(fromReserved, me), 0u);
  EXPECT_EQ(common(fromReserved, fromMe), common(fromMe, fromReserved));
}

}  // namespace
