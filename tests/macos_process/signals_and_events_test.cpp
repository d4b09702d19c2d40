// KillProcess and the quit event reach exactly the named process, and report
// a process that the caller may not signal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "send_event.h"
#include "term_recorder.h"
#include "macos/apple_events.h"
#include "macos/process_manager.h"

namespace {

using quelba::test::ChildProcess;
using namespace std::chrono_literals;

// Packs four characters big-endian, the first in the top byte: code("abcd") gives 0x61626364.
constexpr FourCharCode code(const char (&text)[5]) {
  return (FourCharCode(UInt8(text[0])) << 24) | (FourCharCode(UInt8(text[1])) << 16) |
         (FourCharCode(UInt8(text[2])) << 8) | FourCharCode(UInt8(text[3]));
}

// The shared sequence, checking that nothing is left for the caller to dispose of.
OSErr sendEventLeavingNoReply(const ProcessSerialNumber& psn, AEEventClass eventClass, AEEventID eventID) {
  // The lambda runs after AESend, inside sendEvent, before the event and address are disposed.
  return sendEvent(psn, eventClass, eventID, [](const AppleEvent& reply) {
    // With kAENoReply the reply must stay an empty descriptor.
    EXPECT_EQ(reply.descriptorType, typeNull);
    EXPECT_EQ(reply.dataHandle, nullptr) << "nothing for the caller to dispose of";
  });
}


// Only the quit event, core class with the quit id, may reach the child as SIGTERM; any other
// class/id pair answers errAEEventNotHandled and sends no signal at all.
TEST_F(TermRecorder, EventsToAChild) {
  struct Case {
    const char* what;
    AEEventClass eventClass;
    AEEventID eventID;
    OSErr result;
    bool quits;
  };
  const Case cases[] = {
      {"open documents", kCoreEventClass, code("odoc"), errAEEventNotHandled, false},
      {"class and id swapped", kAEQuitApplication, kCoreEventClass, errAEEventNotHandled, false},
      {"another class", code("misc"), code("dosc"), errAEEventNotHandled, false},
      {"quit", kCoreEventClass, kAEQuitApplication, noErr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no record file, so recorded() shows only what this case's child wrote.
    std::filesystem::remove(record_);
    auto child = ChildProcess::helper({"record-term", record_});
    ASSERT_TRUE(child.waitReady());
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
    EXPECT_EQ(sendEventLeavingNoReply(psn, c.eventClass, c.eventID), c.result);
    if (c.quits) {
      // Waits up to ten seconds; an empty result means the child did not exit in time.
      const auto status = child.waitExit(10s);
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "it quit by its own SIGTERM handler";
      EXPECT_EQ(recorded(), "SIGTERM\n");
    } else {
      // The child must still be alive and must have recorded nothing, so an unhandled event leaves
      // no signal behind.
      EXPECT_TRUE(child.running());
      EXPECT_EQ(recorded(), "");
    }
  }
}

// AECreateDesc must copy the serial number's bytes; if it kept a pointer, the reuse below would
// turn the quit toward the bystander.
TEST_F(TermRecorder, AddressIsCopiedWhenTheDescriptorIsMade) {
  auto child = ChildProcess::helper({"record-term", record_});
  auto bystander = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(child.waitReady());
  ASSERT_TRUE(bystander.waitReady());
  ProcessSerialNumber psn{};
  ASSERT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
  AEAddressDesc target{};
  ASSERT_EQ(AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target), noErr);
  ASSERT_EQ(GetProcessForPID(bystander.pid(), &psn), noErr);  // the caller reuses its variable
  AppleEvent event{};
  ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target, kAutoGenerateReturnID,
                               kAnyTransactionID, &event),
            noErr);
  AEDisposeDesc(&target);  // the event keeps its own copy of the address
  // A null reply is accepted here because kAENoReply asks for none.
  EXPECT_EQ(AESend(&event, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
  EXPECT_EQ(AEDisposeDesc(&event), noErr);
  EXPECT_TRUE(child.waitExit(10s).has_value());
  EXPECT_EQ(recorded(), "SIGTERM\n");
  // The bystander's number was in `psn` when the event was sent, so its survival shows the copied
  // address was used.
  EXPECT_TRUE(bystander.running());
}

// AECreateDesc accepts any type and size, so a bad address is only refused when AESend tries to
// read a process from it.
TEST(AppleEvents, MalformedDescriptorsAreRefused) {
  ProcessSerialNumber me{};
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  struct Case {
    const char* what;
    DescType type;
    Size size;
    OSErr result;
  };
  const Case cases[] = {
      {"an address of another kind", code("sign"), sizeof me, errAEUnknownAddressType},
      {"a serial number cut short", typeProcessSerialNumber, 4, errAEUnknownAddressType},
      {"an empty address", typeProcessSerialNumber, 0, errAEUnknownAddressType},
  };
  for (const Case& c : cases) {
    AEAddressDesc target{};
    ASSERT_EQ(AECreateDesc(c.type, &me, c.size, &target), noErr) << c.what;
    AppleEvent event{};
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event),
              noErr);
    EXPECT_EQ(AESend(&event, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), c.result)
        << c.what;
    AEDisposeDesc(&event);
    AEDisposeDesc(&target);
  }
  // A plain descriptor is no event.
  AEDesc plain{};
  // This descriptor holds a valid address but was never made into an event, so AESend refuses it
  // by its type.
  ASSERT_EQ(AECreateDesc(typeProcessSerialNumber, &me, sizeof me, &plain), noErr);
  EXPECT_EQ(AESend(&plain, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
            errAEWrongDataType);
  EXPECT_EQ(AEDisposeDesc(&plain), noErr);
  // Disposing resets the descriptor to typeNull with no handle, which is why a second dispose
  // finds nothing to free.
  EXPECT_EQ(plain.descriptorType, typeNull);
  EXPECT_EQ(plain.dataHandle, nullptr);
  EXPECT_EQ(AEDisposeDesc(&plain), noErr) << "disposing twice is harmless";

  AEDesc out{};
  // A null source with a nonzero size, a negative size and a null output are all refused before
  // anything is allocated.
  EXPECT_EQ(AECreateDesc(typeProcessSerialNumber, nullptr, 8, &out), paramErr);
  EXPECT_EQ(AECreateDesc(typeProcessSerialNumber, &me, -1, &out), paramErr);
  EXPECT_EQ(AECreateDesc(typeProcessSerialNumber, &me, 8, nullptr), paramErr);
  EXPECT_EQ(AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, nullptr, kAutoGenerateReturnID,
                               kAnyTransactionID, &out),
            paramErr);
  EXPECT_EQ(AESend(nullptr, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), paramErr);
  EXPECT_EQ(AEDisposeDesc(nullptr), paramErr);
}

TEST(KillProcess, KillsTheNamedChildAndNothingElse) {
  auto target = ChildProcess::helper({"sleep"});
  auto bystander = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(target.waitReady());
  ASSERT_TRUE(bystander.waitReady());
  ProcessSerialNumber psn{};
  ASSERT_EQ(GetProcessForPID(target.pid(), &psn), noErr);
  // KillProcess sends SIGKILL, so the exit status must report that signal and not a normal exit.
  ASSERT_EQ(KillProcess(&psn), noErr);
  const auto status = target.waitExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
  EXPECT_TRUE(bystander.running());
  EXPECT_EQ(KillProcess(&psn), procNotFound) << "once gone, always gone";
}

// Results of acting, as an unprivileged caller, on a process of another user.
struct StrangerResults {
  // 1 stays in any step not reached, so a failed lookup leaves kill and quit at 1 and the
  // noErr/afpAccessDenied checks fail.
  OSErr lookup = 1, kill = 1, quit = 1;
};

// Kill and quit are tried only after the lookup succeeds, so lookup is expected to work for a
// stranger while acting on it is refused.
StrangerResults actOn(pid_t stranger) {
  StrangerResults results;
  ProcessSerialNumber psn{};
  results.lookup = static_cast<OSErr>(GetProcessForPID(stranger, &psn));
  if (results.lookup == noErr) {
    results.kill = KillProcess(&psn);
    AEAddressDesc target{};
    AppleEvent event{};
    AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target);
    AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target, kAutoGenerateReturnID, kAnyTransactionID,
                       &event);
    results.quit = AESend(&event, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr);
    AEDisposeDesc(&event);
    AEDisposeDesc(&target);
  }
  return results;
}

// Root may signal any process, so the check needs a caller without that power; otherwise pid 1,
// when owned by someone else, serves as the stranger.
TEST(KillProcess, AProcessOfAnotherUserIsRefusedWithAPermissionCode) {
  if (getuid() == 0) {
    // Root may signal anyone: act from a forked process that has become nobody.
    auto target = ChildProcess::helper({"sleep"});
    ASSERT_TRUE(target.waitReady());
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t actor = fork();
    if (actor == 0) {
      close(channel[0]);
      StrangerResults results;
      // The group is changed first because, once the user id is no longer root, setresgid would be
      // refused; if either change fails, the defaults of 1 are sent and fail the checks.
      if (setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0) results = actOn(target.pid());
      // The struct is sent as raw bytes over the pipe; parent and child share one layout because
      // the child is a fork.
      const ssize_t written = write(channel[1], &results, sizeof results);
      // _exit skips the atexit work and gtest teardown that the forked copy inherited from the
      // test process.
      _exit(written == sizeof results ? 0 : 1);
    }
    // Closing the parent's write end lets read return 0 if the child dies without writing, instead
    // of blocking forever.
    close(channel[1]);
    StrangerResults results;
    const ssize_t got = read(channel[0], &results, sizeof results);
    close(channel[0]);
    int status = 0;
    waitpid(actor, &status, 0);
    // A short or failed read means the child never reported, so its results would be the defaults.
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof results));
    EXPECT_EQ(results.lookup, noErr);
    EXPECT_EQ(results.kill, afpAccessDenied);
    EXPECT_EQ(results.quit, afpAccessDenied);
    EXPECT_TRUE(target.running());
  } else {
    struct stat init {};
    // Skips when /proc/1 cannot be read or pid 1 runs as this user, since then nothing would
    // refuse the kill.
    if (stat("/proc/1", &init) != 0 || init.st_uid == getuid()) GTEST_SKIP() << "pid 1 is ours here";
    const StrangerResults results = actOn(1);
    EXPECT_EQ(results.lookup, noErr);
    EXPECT_EQ(results.kill, afpAccessDenied);
    EXPECT_EQ(results.quit, afpAccessDenied);
  }
}

}  // namespace
