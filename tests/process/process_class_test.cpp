// ProcessZQV against the real Process Manager layer, with child processes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "macos/cf_dictionary.h"
#include "macos/process_manager.h"
#include "pid_namespace.h"
#include "pidfd_refusal.h"
#include "process_member_fixture.h"

namespace {

using quelba::test::ChildProcess;
using namespace std::chrono_literals;

// The code Lasterror holds after a walk past the last process, and the code members answer for a
// serial that no live process has.
constexpr std::int32_t kProcNotFound = -600;

using ZqvProcessTest = ZqvMemberTest;

// An object on which nothing has been selected: every getter answers its zero, false or nil,
// Lasterror is -1, and nothing is raised.
TEST_F(ZqvProcessTest, FreshObjectAnswersDefaultsWithoutRaising) {
  VELTobjectStruct* p = newProcess();
  EXPECT_FALSE(get<bool>(p, "Visible"));
  EXPECT_EQ(lasterror(p), -1);
  EXPECT_FALSE(get<bool>(p, "FrontProcess"));
  EXPECT_FALSE(get<bool>(p, "CurrentProcess"));
  for (const char* name : {"MemorySize", "MemoryFree", "CPUTime", "ProcessID", "Flags"}) {
    EXPECT_EQ(get<std::int32_t>(p, name), 0) << name;
  }
  for (const char* name : {"MacType", "MacCreator", "Name"}) {
    EXPECT_EQ(get<VELTstringStruct*>(p, name), nullptr) << name;
  }
  EXPECT_EQ(get<VELTobjectStruct*>(p, "LaunchProcess"), nullptr);
  EXPECT_EQ(get<VELTobjectStruct*>(p, "Path"), nullptr);

  // Lasterror is set to 7 before each setter, so reading -1 afterwards shows the setter itself
  // wrote it.
  host.writeIntProperty(p, "ProcessZQV", "Lasterror", 7);
  set<bool>(p, "Visible", true);
  EXPECT_EQ(lasterror(p), -1);
  host.writeIntProperty(p, "ProcessZQV", "Lasterror", 7);
  set<bool>(p, "FrontProcess", false);
  EXPECT_EQ(lasterror(p), -1);

  host.writeIntProperty(p, "ProcessZQV", "Lasterror", 7);
  invoke<void>(p, "SetFrontProcessWithOptions(options as integer)", 0);
  EXPECT_EQ(lasterror(p), -1);

  // With no process selected, each action answers -1 or nil without raising.
  EXPECT_EQ(invoke<std::int32_t>(p, "TransformToForegroundApplication as integer"), -1);
  EXPECT_EQ(invoke<std::int32_t>(p, "KillProcess as integer"), -1);
  EXPECT_EQ(invoke<std::int32_t>(p, "QuitProcess as integer"), -1);
  EXPECT_EQ(invoke<VELTmemoryBlockStruct*>(p, "MacProcessSerial as Memoryblock"), nullptr);
  EXPECT_EQ(invoke<VELTobjectStruct*>(p, "ProcessInformationCFDictionary as object"), nullptr);
  EXPECT_EQ(invoke<VELTstringStruct*>(p, "BundleID as string"), nullptr);
  EXPECT_EQ(invoke<VELTobjectStruct*>(p, "Bundle as folderitem"), nullptr);
  EXPECT_TRUE(host.raised().empty());
  release(p);
}

// These answers depend on nothing: not the selected process and not the arguments.
TEST_F(ZqvProcessTest, FixedValueMembersIgnoreStateAndArguments) {
  VELTobjectStruct* p = newProcess();
  for (const char* declaration :
       {"WinProcessImagePath as string", "WinFullProcessImagePath as string", "WinModulePath as string"}) {
    EXPECT_EQ(invoke<VELTstringStruct*>(p, declaration), nullptr);
  }
  // false even when service mode is asked for.
  EXPECT_FALSE(invoke<bool>(p, "SetServiceMode(ismode as boolean) as boolean", true));
  EXPECT_EQ(invokeShared<std::int32_t>("WinSetPriorityClass(ProcessID as integer, PriorityClass as integer) as integer",
                                       1, 2),
            0);
  EXPECT_EQ(invokeShared<std::int32_t>("WinGetPriorityClass(ProcessID as integer) as integer", 1), 0);
  // The one member here with a real answer: the caller's own pid.
  EXPECT_EQ(invokeShared<std::int32_t>("CurrentProcessID as integer"), ::getpid());
  release(p);
}

TEST_F(ZqvProcessTest, EnumerationFindsTheChildOnceAndEndsEmpty) {
  // In a pid namespace of its own the test's processes are all there are, so
  // the walk and CountProcessesZQV can be held to exact figures.
  constexpr int kSleepers = 3;
  // The lambda runs inside a new pid namespace. Its returned text comes back as run.output, and
  // run.finished says it ran to the end.
  const auto run = quelba::test::runInNewPidNamespace([&] {
    // The expected walk is the caller and its sleepers, sorted because the walk is expected to go
    // by pid.
    std::vector<pid_t> expected{::getpid()};
    for (int i = 0; i < kSleepers; ++i) expected.push_back(quelba::test::startSleeper());
    std::sort(expected.begin(), expected.end());
    // Three lines of text. For example, with pids 1, 4, 5 and 6: "1 4 5 6 ", then the walked pids
    // in the same form, then Lasterror, the final ProcessID and the count, "-600 0 4".
    std::ostringstream answer;
    for (const pid_t pid : expected) answer << pid << ' ';
    answer << '\n';
    VELTobjectStruct* p = newProcess();
    invoke<void>(p, "GetFirstProcess");
    // A do-while, since GetFirstProcess already selected the first process; GetNextProcess answers
    // false once none is left.
    do {
      answer << get<std::int32_t>(p, "ProcessID") << ' ';
    } while (invoke<bool>(p, "GetNextProcess as boolean"));
    answer << '\n' << lasterror(p) << ' ' << get<std::int32_t>(p, "ProcessID") << ' ';
    // A global method, called with no object.
    answer << FakeHost::call<std::int32_t>(host.globalMethod("CountProcessesZQV as integer")->function);
    release(p);
    // The sleepers are ended inside the namespace, before the lambda returns.
    for (const pid_t pid : expected)
      if (pid != ::getpid()) quelba::test::endSleeper(pid);
    return answer.str();
  });
  QUELBA_SKIP_OR_FAIL_WITHOUT_NAMESPACE(run, "to hold the walk to exact figures");
  ASSERT_TRUE(run.finished);
  std::istringstream lines(run.output);
  std::string expected, walked;
  std::getline(lines, expected);
  std::getline(lines, walked);
  // The defaults differ from the expected values, so a line that cannot be read fails the checks
  // below.
  std::int32_t endError = 0, endPid = -1, counted = -1;
  lines >> endError >> endPid >> counted;
  EXPECT_EQ(walked, expected) << "the caller and its children, each once, by pid";
  EXPECT_EQ(endError, kProcNotFound);
  EXPECT_EQ(endPid, 0);  // Empty again
  // The caller plus its three sleepers: 3 + 1 = 4.
  EXPECT_EQ(counted, kSleepers + 1);
}

// Objects given, through GetProcess, a serial number that no live process answers to.
class ZqvSerialTest : public ZqvMemberTest {
 protected:
  // Every member that reads or acts on the selected process, for an object that
  // GetProcess gave a serial number no live process answers to: the members
  // that did not answer their failure value.
  std::vector<std::string> membersThatAnswered(VELTobjectStruct* p) {
    // Names of the members that answered anything but their failure value; an empty list means
    // every member failed as it should.
    std::vector<std::string> answered;
    auto expect = [&](bool failed, const char* member) {
      if (!failed) answered.push_back(member);
    };
    // Reads Lasterror and then sets it to 7, so the next setter's check cannot pass on a value
    // left by an earlier one.
    auto failedWith = [&](std::int32_t code) {
      const bool failed = lasterror(p) == code;
      host.writeIntProperty(p, "ProcessZQV", "Lasterror", 7);
      return failed;
    };
    VELTstringStruct* name = get<VELTstringStruct*>(p, "Name");
    expect(name == nullptr, "Name");
    if (name) release(name);
    for (const char* number : {"ProcessID", "MemorySize", "MemoryFree", "CPUTime", "Flags"})
      expect(get<std::int32_t>(p, number) == 0, number);
    for (const char* flag : {"Visible", "FrontProcess", "CurrentProcess"}) expect(!get<bool>(p, flag), flag);
    // Setters give back nothing, so their failure shows only as kProcNotFound in Lasterror.
    set<bool>(p, "Visible", false);
    expect(failedWith(kProcNotFound), "Visible = false");
    set<bool>(p, "Visible", true);
    expect(failedWith(kProcNotFound), "Visible = true");
    set<bool>(p, "FrontProcess", true);
    expect(failedWith(kProcNotFound), "FrontProcess = true");
    invoke<void>(p, "SetFrontProcessWithOptions(options as integer)", 0);
    expect(failedWith(kProcNotFound), "SetFrontProcessWithOptions");
    expect(invoke<std::int32_t>(p, "TransformToForegroundApplication as integer") == kProcNotFound,
           "TransformToForegroundApplication");
    expect(invoke<std::int32_t>(p, "QuitProcess as integer") == kProcNotFound, "QuitProcess");
    // A Kill counts as answered only when it reports success, 0.
    expect(invoke<std::int32_t>(p, "KillProcess as integer") != 0, "KillProcess");
    expect(invoke<std::int32_t>(p, "KillProcess(timeoutms as integer) as integer", 0) != 0, "KillProcess(timeoutms)");
    expect(invoke<std::int32_t>(p, "Priority as integer") == 0, "Priority");
    // There is no answer to check here; the callers check instead that the real process kept its
    // priority.
    FakeHost::call<void>(host.method("ProcessZQV", "Priority as integer")->setter, p, 11);
    // Even compared with itself, an object whose serial reaches no process is not SameAs.
    expect(!invoke<bool>(p, "SameAs(other as ProcessZQV) as boolean", p), "SameAs");
    for (const char* object : {"ProcessInformationCFDictionary as object", "Bundle as folderitem"})
      expect(invoke<VELTobjectStruct*>(p, object) == nullptr, object);
    expect(invoke<VELTstringStruct*>(p, "BundleID as string") == nullptr, "BundleID");
    for (const char* object : {"LaunchProcess", "Path"}) expect(get<VELTobjectStruct*>(p, object) == nullptr, object);
    // A refresh must not find a process either, so ProcessID stays 0.
    invoke<void>(p, "Update");
    expect(get<std::int32_t>(p, "ProcessID") == 0, "ProcessID after Update");
    return answered;
  }

  // A new object given `serial` through GetProcess; the members that answered.
  std::vector<std::string> membersAnsweringTo(VELTmemoryBlockStruct* serial) {
    // Each call uses a new object, so no state from an earlier serial carries over.
    VELTobjectStruct* p = newProcess();
    invoke<void>(p, "GetProcess(serial as memoryblock)", serial);
    auto answered = membersThatAnswered(p);
    release(p);
    return answered;
  }
};

// Takes a real child's serial and alters only its identity word. Each altered serial must reach
// nothing, and the child must be left unsignalled and at its priority.
TEST_F(ZqvSerialTest, AForgedSerialThroughGetProcessReachesNoProcess) {
  const pid_t child = quelba::test::startSleeper();
  // Priority 3 is set beforehand, so any change made by a Priority setter shows.
  ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(child), 3), 0);
  VELTobjectStruct* p = newProcess();
  ASSERT_TRUE(selectPid(p, child));
  auto* serial = invoke<VELTmemoryBlockStruct*>(p, "MacProcessSerial as Memoryblock");
  ASSERT_NE(serial, nullptr);
  // A reference to the block's own bytes: writing through it changes the serial that GetProcess
  // reads from the same block.
  std::vector<unsigned char>& bytes = *host.memoryBlockBytes(serial);
  std::uint32_t words[2];  // pid, then the identity
  ASSERT_EQ(bytes.size(), sizeof words);
  std::memcpy(words, bytes.data(), sizeof words);
  // Each shift is added to the identity word modulo 2^32, so 0xFFFFFFFF works as minus one: an
  // identity of 10 becomes 11, 0x8000000A and 9.
  for (const std::uint32_t shift : {1u, 0x80000000u, 0xFFFFFFFFu}) {
    const std::uint32_t forged[2] = {words[0], words[1] + shift};
    std::memcpy(bytes.data(), forged, sizeof forged);
    EXPECT_EQ(membersAnsweringTo(serial), std::vector<std::string>{}) << "low word + " << shift;
  }
  EXPECT_FALSE(quelba::test::wasSignalled(child)) << "neither killed nor asked to quit";
  // Still 3, so the Priority setter in membersThatAnswered did not reach the child.
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(child)), 3);
  EXPECT_TRUE(host.raised().empty());
  // A memory block is released through the object overload, by a cast.
  release(reinterpret_cast<VELTobjectStruct*>(serial));
  release(p);
  quelba::test::endSleeper(child);
}

TEST_F(ZqvSerialTest, AStaleSerialThroughGetProcessNeverReachesTheProcessOnItsPid) {
  // A's serial number, kept in a memory block, while B took A's pid within
  // the same clock tick.
  constexpr int kRounds = 20;
  const auto run = quelba::test::runInNewPidNamespace([&] {
    // Faults are counted by kind across all rounds and returned as text, so the single comparison
    // outside the namespace shows every kind at once.
    std::map<std::string, int> faults;
    for (int round = 0; round < kRounds; ++round) {
      VELTmemoryBlockStruct* serial = nullptr;
      // The lambda gets A's pid and reads A's serial while A lives. B's pid comes back, negative
      // when B did not take A's pid.
      const pid_t b = quelba::test::replaceOnSamePid([&](pid_t a) {
        VELTobjectStruct* p = newProcess();
        if (selectPid(p, a)) serial = invoke<VELTmemoryBlockStruct*>(p, "MacProcessSerial as Memoryblock");
        release(p);
      });
      // A round without reuse or without a serial counts as a fault of its own, not as a pass.
      if (b < 0 || !serial) {
        ++faults["B did not take A's pid"];
      } else {
        // Priority 3 again marks B, so a change made through the stale serial shows.
        setpriority(PRIO_PROCESS, static_cast<id_t>(b), 3);
        for (const auto& member : membersAnsweringTo(serial)) ++faults[member + " answered"];
        if (quelba::test::wasSignalled(b)) ++faults["B was killed or asked to quit"];
        if (getpriority(PRIO_PROCESS, static_cast<id_t>(b)) != 3) ++faults["B's priority changed"];
        quelba::test::endSleeper(b);
      }
      // Released whether or not the round went through.
      if (serial) release(reinterpret_cast<VELTobjectStruct*>(serial));
    }
    if (!host.raised().empty()) ++faults["an exception was raised"];
    std::ostringstream report;
    // One line per kind of fault, such as "QuitProcess answered: 2 of 20 rounds".
    for (const auto& [fault, times] : faults) report << fault << ": " << times << " of " << kRounds << " rounds\n";
    return report.str();
  });
  QUELBA_SKIP_OR_FAIL_WITHOUT_NAMESPACE(run, "to force a pid's reuse");
  ASSERT_TRUE(run.finished);
  // Empty text means no fault in any of the 20 rounds.
  EXPECT_EQ(run.output, "");
}

// Under a sandbox that refuses pidfds, in a process of its own (see
// refusePidfds): the walk finds the caller and a child of its own, names them
// and kills the child, and then an object given the child's serial number
// answers nothing. Each fault is a line on stderr; the exit status is their number.
class ZqvWithoutPidfdsTest : public ZqvSerialTest {
 protected:
  // Never returns: it ends the death-test child with _exit, whose status is the number of faults.
  [[noreturn]] void checkUnderTheFilter() {
    std::vector<std::string> faults;
    auto expect = [&](bool held, const std::string& fault) {
      if (!held) faults.push_back(fault);
    };
    // Empty when the sandbox was put in place, else the reason it was not. That reason is reported
    // as a fault, but the checks still run.
    const std::string refused = quelba::test::refusePidfds();
    if (!refused.empty()) faults.push_back("no sandbox: " + refused);
    const pid_t child = quelba::test::startSleeper();
    VELTobjectStruct* self = newProcess();
    VELTobjectStruct* p = newProcess();
    // Both selections go through the process walk, which must work without pidfds.
    expect(selectPid(self, ::getpid()), "the walk did not find the caller");
    expect(selectPid(p, child), "the walk did not find the child");
    const std::string selfName = text(get<VELTstringStruct*>(self, "Name"));
    // The caller's Name must be the file name of its own executable.
    expect(selfName == std::filesystem::read_symlink("/proc/self/exe").filename().string(),
           "the caller's Name was " + selfName);
    // The child must carry the same Name as the caller.
    expect(text(get<VELTstringStruct*>(p, "Name")) == selfName, "the child's Name was not its program's");
    VELTobjectStruct* launcher = get<VELTobjectStruct*>(p, "LaunchProcess");
    // The child counts as ours when its ProcessID matches and its LaunchProcess is the caller.
    const bool ours = get<std::int32_t>(p, "ProcessID") == child && launcher &&
                      get<std::int32_t>(launcher, "ProcessID") == ::getpid();
    if (launcher) release(launcher);
    expect(ours, "the child did not show as ours");
    auto* serial = invoke<VELTmemoryBlockStruct*>(p, "MacProcessSerial as Memoryblock");
    // The child is killed only if it was identified and has a serial; otherwise it is ended as
    // usual.
    if (ours && serial) {
      const std::int32_t killed = invoke<std::int32_t>(p, "KillProcess as integer");
      expect(killed == 0, "KillProcess answered " + std::to_string(killed));
      int status = 0;
      // waitpid is retried while a signal interrupts it, and the status must then show SIGKILL.
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      expect(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the child was not killed");
      // Once the child is reaped, its serial must reach no process.
      for (const auto& member : membersAnsweringTo(serial)) faults.push_back(member + " answered for the reaped child");
    } else {
      quelba::test::endSleeper(child);
    }
    if (serial) release(reinterpret_cast<VELTobjectStruct*>(serial));
    release(p);
    release(self);
    if (!host.raised().empty()) faults.push_back("an exception was raised");
    for (const auto& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
    std::fflush(stderr);
    // _exit ends the child at once, skipping exit handlers and the test framework's own teardown
    // in it.
    _exit(static_cast<int>(faults.size()));
  }
};

TEST_F(ZqvWithoutPidfdsTest, TheMembersWalkNameAndKillAndAStaleSerialAnswersNothing) {
  // A fresh process: this one may already have found pidfds, and keeps to that.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 means no fault. stderr holds one line per fault and is not matched.
  EXPECT_EXIT(checkUnderTheFilter(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ZqvProcessTest, InspectsAChild) {
  ChildProcess child = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(child.waitReady());
  VELTobjectStruct* p = newProcess();
  ASSERT_TRUE(selectPid(p, child.pid()));

  EXPECT_EQ(text(get<VELTstringStruct*>(p, "Name")), "quelba_test_child");
  // Unsigned sizes come over bit for bit (a saturated size reads -1).
  EXPECT_NE(get<std::int32_t>(p, "MemorySize"), 0);
  EXPECT_GE(get<std::int32_t>(p, "CPUTime"), 0);
  EXPECT_FALSE(get<bool>(p, "CurrentProcess"));
  VELTstringStruct* creator = get<VELTstringStruct*>(p, "MacCreator");
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(creator->encoding, kVELTEncodingASCII);
  // A program without a creator code gives four question marks in ASCII, as for the test program
  // itself.
  EXPECT_EQ(text(creator), "????");

  VELTobjectStruct* path = get<VELTobjectStruct*>(p, "Path");
  ASSERT_NE(path, nullptr);
  // The path is compared with the resolved path of the helper executable.
  EXPECT_EQ(host.folderItemPath(path), std::filesystem::canonical(ChildProcess::helperPath()).string());
  release(path);

  VELTobjectStruct* launcher = get<VELTobjectStruct*>(p, "LaunchProcess");
  ASSERT_NE(launcher, nullptr);
  // LaunchProcess answers a new object for the parent, not p itself.
  EXPECT_NE(launcher, p);
  EXPECT_EQ(get<std::int32_t>(launcher, "ProcessID"), ::getpid());
  EXPECT_TRUE(get<bool>(launcher, "CurrentProcess"));
  release(launcher);
  EXPECT_EQ(get<std::int32_t>(p, "ProcessID"), child.pid());  // unchanged
  release(p);
}

TEST_F(ZqvProcessTest, SameAsAcrossRoutesAndSerialThroughAMemoryBlock) {
  VELTobjectStruct* current = newProcess();
  invoke<void>(current, "GetCurrentProcess");
  EXPECT_TRUE(get<bool>(current, "CurrentProcess"));
  VELTobjectStruct* walked = newProcess();
  ASSERT_TRUE(selectPid(walked, ::getpid()));
  // The same process, reached by two routes, GetCurrentProcess and the walk, compares as the same.
  EXPECT_TRUE(invoke<bool>(current, "SameAs(other as ProcessZQV) as boolean", walked));
  EXPECT_FALSE(
      invoke<bool>(current, "SameAs(other as ProcessZQV) as boolean", static_cast<VELTobjectStruct*>(nullptr)));

  auto* serial = invoke<VELTmemoryBlockStruct*>(current, "MacProcessSerial as Memoryblock");
  ASSERT_NE(serial, nullptr);
  // 8 bytes: the pid, then the identity word.
  EXPECT_EQ(host.memoryBlockBytes(serial)->size(), 8u);
  VELTobjectStruct* copy = newProcess();
  // Feeding the block back through GetProcess selects the same process again.
  invoke<void>(copy, "GetProcess(serial as memoryblock)", serial);
  EXPECT_EQ(get<std::int32_t>(copy, "ProcessID"), ::getpid());
  EXPECT_TRUE(host.raised().empty());
  release(reinterpret_cast<VELTobjectStruct*>(serial));
  release(copy);
  release(walked);
  release(current);
}

// Without a memory block from the host the serial cannot be handed out: an
// out-of-memory exception, and a block that was made is given back.
class ZqvSerialBlockTest : public ZqvMemberTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Hides one entry before loading, and loads the plug-in itself instead of running the base
  // set-up, so the plug-in never sees the hidden entry.
  void SetUp() override {
    host.hideEntry(GetParam());
    load();
  }
};

TEST_P(ZqvSerialBlockTest, MacProcessSerialRaisesOutOfMemoryAndGivesTheBlockBack) {
  VELTobjectStruct* p = newProcess();
  invoke<void>(p, "GetCurrentProcess");
  // Counted after the process object exists, so only objects made by MacProcessSerial add to it.
  const std::size_t objects = host.liveObjects();
  EXPECT_EQ(invoke<VELTmemoryBlockStruct*>(p, "MacProcessSerial as Memoryblock"), nullptr);
  ASSERT_EQ(host.raised().size(), 1u);
  EXPECT_EQ(host.raised()[0].className, "OutOfMemoryException");
  // 8 bytes, the size of a serial.
  EXPECT_EQ(host.raised()[0].message, "Failed to allocate a memoryblock with 8 bytes in size.");
  EXPECT_EQ(host.liveObjects(), objects + 1) << "only the exception, which the host holds";
  release(p);
}

// Without a memory block from the host the serial cannot be handed out.
INSTANTIATE_TEST_SUITE_P(HiddenEntry, ZqvSerialBlockTest, ::testing::Values("newMemoryBlock", "memoryBlockGetPtr"));

TEST_F(ZqvProcessTest, ProcessWithoutALauncherAnswersNil) {
  // The first process has no parent that anyone can see.
  ProcessSerialNumber first{};
  // The serial of pid 1, taken from the Process Manager layer and copied byte for byte into a host
  // memory block.
  ASSERT_EQ(GetProcessForPID(1, &first), noErr);
  VELTmemoryBlockStruct* serial = host.newMemoryBlock(sizeof first);
  std::memcpy(host.memoryBlockBytes(serial)->data(), &first, sizeof first);
  VELTobjectStruct* p = newProcess();
  invoke<void>(p, "GetProcess(serial as memoryblock)", serial);
  ASSERT_EQ(get<std::int32_t>(p, "ProcessID"), 1);
  const std::size_t objects = host.liveObjects();
  EXPECT_EQ(get<VELTobjectStruct*>(p, "LaunchProcess"), nullptr);
  // No launcher object is made and left behind, so the live count stays the same.
  EXPECT_EQ(host.liveObjects(), objects);
  release(reinterpret_cast<VELTobjectStruct*>(serial));
  release(p);
}

// The bundle is the folder that holds Resources beside the executable, else
// the executable itself; a process that has gone has none.
TEST_F(ZqvProcessTest, BundleIsAFolderItem) {
  // A pid-named temporary folder with Resources in it, into which the helper is copied.
  const auto folder = std::filesystem::temp_directory_path() / ("zqv-app-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Resources");
  const auto program = folder / "quelba_test_child";
  std::filesystem::copy_file(ChildProcess::helperPath(), program, std::filesystem::copy_options::overwrite_existing);
  // bundled runs the copy that sits beside Resources; plain runs the helper where it is.
  ChildProcess bundled(program.string(), {"sleep"});
  ChildProcess plain = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(bundled.waitReady());
  ASSERT_TRUE(plain.waitReady());
  struct Case {
    const char* what;
    ChildProcess* child;
    std::string bundle;
  };
  // The copy's bundle is its folder, and the plain helper's bundle is the executable itself, both
  // resolved.
  const Case cases[] = {
      {"a program with Resources beside it", &bundled, std::filesystem::canonical(folder).string()},
      {"a plain program", &plain, std::filesystem::canonical(ChildProcess::helperPath()).string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VELTobjectStruct* p = newProcess();
    ASSERT_TRUE(selectPid(p, c.child->pid()));
    VELTobjectStruct* item = invoke<VELTobjectStruct*>(p, "Bundle as folderitem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(host.folderItemPath(item), c.bundle);
    release(item);
    // Once the child is killed and reaped, the same object answers nil.
    c.child->killAndReap();
    EXPECT_EQ(invoke<VELTobjectStruct*>(p, "Bundle as folderitem"), nullptr) << "gone";
    release(p);
  }
  std::filesystem::remove_all(folder);
}

// A nil block raises NilObjectException, and a 4-byte block, shorter than the 8-byte serial,
// raises RuntimeException. Neither selects a process.
TEST_F(ZqvProcessTest, GetProcessRefusesNilAndShortBlocks) {
  VELTobjectStruct* p = newProcess();
  invoke<void>(p, "GetProcess(serial as memoryblock)", static_cast<VELTmemoryBlockStruct*>(nullptr));
  VELTmemoryBlockStruct* shortBlock = host.newMemoryBlock(4);
  invoke<void>(p, "GetProcess(serial as memoryblock)", shortBlock);
  ASSERT_EQ(host.raised().size(), 2u);
  EXPECT_EQ(host.raised()[0].className, "NilObjectException");
  EXPECT_EQ(host.raised()[0].message, "memoryblock is nil");
  EXPECT_EQ(host.raised()[1].className, "RuntimeException");
  EXPECT_EQ(get<std::int32_t>(p, "ProcessID"), 0);
  release(reinterpret_cast<VELTobjectStruct*>(shortBlock));
  release(p);
}

// An object whose buffers are missing, as after a failed construction.
TEST_F(ZqvProcessTest, ObjectWithoutBuffersRaisesTheNilGuard) {
  VELTobjectStruct* p = newProcess();
  // Runs the class destructor on a live object, leaving it without its buffers while the host
  // still holds it until release.
  FakeHost::call<void>(host.registeredClass("ProcessZQV")->destructor, p);
  EXPECT_EQ(get<VELTstringStruct*>(p, "Name"), nullptr);
  EXPECT_EQ(get<std::int32_t>(p, "MemorySize"), 0);
  invoke<void>(p, "GetFirstProcess");
  EXPECT_EQ(invoke<std::int32_t>(p, "TransformToForegroundApplication as integer"), -1);  // no guard
  invoke<void>(p, "GetProcess(serial as memoryblock)", static_cast<VELTmemoryBlockStruct*>(nullptr));
  // Four raises, in order: the guard for Name, MemorySize and GetFirstProcess, then GetProcess's
  // nil block. TransformToForegroundApplication answers -1 and raises nothing.
  ASSERT_EQ(host.raised().size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host.raised()[i].className, "NilObjectException");
    EXPECT_EQ(host.raised()[i].message, "ProcessZQV not initialized.");
  }
  EXPECT_EQ(host.raised()[3].message, "memoryblock is nil");
  release(p);
}

TEST_F(ZqvProcessTest, QuitSendsSigtermAndTheGoneProcessAnswersFailures) {
  const auto record = std::filesystem::temp_directory_path() / ("zqv-term-" + std::to_string(::getpid()));
  // Clears a record left by an earlier run, so the line read below comes from this child.
  std::filesystem::remove(record);
  // In its record-term mode the helper leaves a line in record naming the signal it got, which is
  // read back below.
  ChildProcess child = ChildProcess::helper({"record-term", record.string()});
  ASSERT_TRUE(child.waitReady());
  VELTobjectStruct* p = newProcess();
  ASSERT_TRUE(selectPid(p, child.pid()));
  EXPECT_EQ(invoke<std::int32_t>(p, "QuitProcess as integer"), 0);
  EXPECT_EQ(lasterror(p), 0);
  // Waits at most 10 seconds for the child to exit.
  ASSERT_TRUE(child.waitExit(10s).has_value());
  std::string line;
  std::getline(std::ifstream(record), line);
  EXPECT_EQ(line, "SIGTERM");
  std::filesystem::remove(record);

  // Its last record still answers until a refresh; then only failure values,
  // also after another process has started.
  EXPECT_EQ(text(get<VELTstringStruct*>(p, "Name")), "quelba_test_child");
  // Started before the refresh, so Update must not pick up this process in place of the one that
  // has gone.
  ChildProcess other = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(other.waitReady());
  invoke<void>(p, "Update");
  EXPECT_EQ(get<std::int32_t>(p, "ProcessID"), 0);
  EXPECT_EQ(get<std::int32_t>(p, "MemorySize"), 0);
  // Kill and Quit fail differently here: Kill answers -1, Quit any nonzero value.
  EXPECT_EQ(invoke<std::int32_t>(p, "KillProcess as integer"), -1);
  EXPECT_NE(invoke<std::int32_t>(p, "QuitProcess as integer"), 0);
  // Neither call reached the other process.
  EXPECT_TRUE(other.running());
  release(p);
}

TEST_F(ZqvProcessTest, NameReadsTheSameWhileAliveAndAfterTheProcessHasGone) {
  // Two names with non-ASCII characters, given to the helper's named mode.
  for (const std::string name : {"sléep", "日本x"}) {
    SCOPED_TRACE(name);
    ChildProcess child = ChildProcess::helper({"named", name});
    ASSERT_TRUE(child.waitReady());
    VELTobjectStruct* p = newProcess();
    ASSERT_TRUE(selectPid(p, child.pid()));
    // The kill at the end of the first pass makes the second read come after the child has gone.
    for (const char* when : {"alive", "gone"}) {
      SCOPED_TRACE(when);
      VELTstringStruct* read = get<VELTstringStruct*>(p, "Name");
      ASSERT_NE(read, nullptr);
      // Non-ASCII names come back as UTF-8.
      EXPECT_EQ(read->encoding, kVELTEncodingUTF8);
      EXPECT_EQ(text(read), name);
      child.killAndReap();
    }
    release(p);
  }
}

TEST_F(ZqvProcessTest, KillEndsTheChildWhateverTheTimeout) {
  ChildProcess child = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(child.waitReady());
  VELTobjectStruct* p = newProcess();
  ASSERT_TRUE(selectPid(p, child.pid()));
  // Even with a 60-second timeout the call answers 0, and the child dies of SIGKILL.
  EXPECT_EQ(invoke<std::int32_t>(p, "KillProcess(timeoutms as integer) as integer", 60000), 0);
  auto status = child.waitExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
  release(p);
}

TEST_F(ZqvProcessTest, SharedKillAndPriority) {
  ChildProcess child = ChildProcess::helper({"sleep"});
  ASSERT_TRUE(child.waitReady());
  const std::string priority = "Priority(ProcessID as integer) as integer";
  // The shared form takes the pid as its argument; the child starts at priority 0.
  EXPECT_EQ(invokeShared<std::int32_t>(priority, child.pid()), 0);
  // The shared setter is called with the pid and then the new value, 5.
  FakeHost::call<void>(host.sharedMethod("ProcessZQV", priority)->setter, child.pid(), 5);
  EXPECT_EQ(invokeShared<std::int32_t>(priority, child.pid()), 5);

  VELTobjectStruct* p = newProcess();
  ASSERT_TRUE(selectPid(p, child.pid()));
  // The instance getter reads the 5 set through the shared setter.
  EXPECT_EQ(invoke<std::int32_t>(p, "Priority as integer"), 5);
  FakeHost::call<void>(host.method("ProcessZQV", "Priority as integer")->setter, p, 7);
  // Read back with getpriority, so the instance setter reached the real process.
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(child.pid())), 7);
  release(p);

  const std::string kill = "KillProcess(ProcessID as integer, timeout as integer) as integer";
  // A pid that no process holds answers kProcNotFound.
  EXPECT_EQ(invokeShared<std::int32_t>(kill, 0x7FFFFFF0, 0), kProcNotFound);
  // A long timeout still answers 0, and the child exits.
  EXPECT_EQ(invokeShared<std::int32_t>(kill, child.pid(), 100000), 0);
  EXPECT_TRUE(child.waitExit(10s).has_value());
}

TEST_F(ZqvProcessTest, InformationDictionaryGoesIntoACFPluginObject) {
  static constexpr std::uint32_t kMarker = 0x51584346;
  // markObject writes kMarker at offset 32 of each new object, marking it as set up by its
  // plug-in. Objects of a class defined without it are handed back by the member.
  auto markObject = [](VELTobjectStruct* object) {
    std::memcpy(reinterpret_cast<char*>(object) + 32, &kMarker, sizeof kMarker);
  };
  host.defineClass("CFObjectZQV", 16, markObject);
  VELTobjectStruct* p = newProcess();
  invoke<void>(p, "GetCurrentProcess");

  VELTobjectStruct* holder = invoke<VELTobjectStruct*>(p, "ProcessInformationCFDictionary as object");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(host.className(holder), "CFObjectZQV");  // no CFDictionaryZQV here
  CFTypeRef dictionary;
  // The dictionary reference is read from offset 24 of the holder.
  std::memcpy(&dictionary, reinterpret_cast<char*>(holder) + 24, sizeof dictionary);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(CFGetTypeID(dictionary), CFDictionaryGetTypeID());
  EXPECT_EQ(CFGetRetainCount(dictionary), 1);  // the plug-in kept none
  CFRelease(dictionary);
  release(holder);

  // Once CFDictionaryZQV exists, it is chosen over CFObjectZQV.
  host.defineClass("CFDictionaryZQV", 16, markObject);
  holder = invoke<VELTobjectStruct*>(p, "ProcessInformationCFDictionary as object");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(host.className(holder), "CFDictionaryZQV");
  std::memcpy(&dictionary, reinterpret_cast<char*>(holder) + 24, sizeof dictionary);
  CFRelease(dictionary);
  release(holder);

  // An object that its plug-in has not set up is given back.
  host.defineClass("CFDictionaryZQV", 16);
  EXPECT_EQ(invoke<VELTobjectStruct*>(p, "ProcessInformationCFDictionary as object"), nullptr);
  release(p);
  // No object outlives its release; the unmarked holder was given back too.
  EXPECT_EQ(host.liveObjects(), 0u);
}

}  // namespace
