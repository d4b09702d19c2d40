// What GetProcessInformation and its relatives tell about a real child.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "macos/cf_number.h"
#include "macos/cf_ref.h"
#include "macos/process_manager.h"
#include "serial_number_matchers.h"

namespace {

using macos::CFRef;
using quelba::test::ChildProcess;

// Resolves links such as a linked /tmp so that equal files compare equal. It throws if the path
// does not exist.
std::string canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// Two distinct markers make a failed expectation show whether the string was missing or could not
// be converted. CFStringGetCString fails when the 4096-byte buffer is too small, so longer strings
// also show as unconvertible.
std::string text(CFStringRef string) {
  if (!string) return "<null>";
  char buffer[4096];
  if (!CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8)) return "<unconvertible>";
  return buffer;
}

// Answers -1 for a missing or unreadable value. Reading it as 64 bits lets a serial number packed
// into one number, such as ParentPSN, fit whole.
long long number(CFTypeRef value) {
  long long result = -1;
  if (!value || !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &result)) return -1;
  return result;
}

// Boot-time clock in sixtieths of a second, the unit in which the launch date is compared. For
// example, 2.5 s gives 2*60 + 500000000/16666666 = 120 + 30 = 150.
UInt32 uptimeSixtieths() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<UInt32>(now.tv_sec * 60 + now.tv_nsec / (1000000000 / 60));
}

class ChildInformation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(child_.waitReady());
    ASSERT_EQ(GetProcessForPID(child_.pid(), &childPsn_), noErr);
    ASSERT_EQ(GetCurrentProcess(&me_), noErr);
  }
  // Started by the member initializer before SetUp, which only waits for it.
  ChildProcess child_ = ChildProcess::helper({"sleep"});
  ProcessSerialNumber childPsn_{}, me_{};
};

TEST_F(ChildInformation, RecordDescribesTheChild) {
  unsigned char name[256] = {};
  FSSpec spec{};
  ProcessInfoExtendedRec info{};
  info.processInfoLength = sizeof info;
  info.processName = name;
  info.processAppSpec = &spec;
  // Preset to a nonzero value, so the 0 expected below shows that the call wrote the field.
  info.processTempMemTotal = 77;
  // The extended record is passed through the basic record's pointer type; its length field is
  // what tells the call to fill the extended form.
  ASSERT_EQ(GetProcessInformation(&childPsn_, reinterpret_cast<ProcessInfoRec*>(&info)), noErr);

  // The kernel cuts the command name to 15 bytes; the record has the whole file name.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "quelba_test_child");
  EXPECT_EQ(info.processNumber, childPsn_);
  EXPECT_EQ(info.processLauncher, me_) << "we started it";
  EXPECT_EQ(info.processSignature, kProcessSignatureUnknown);
  EXPECT_TRUE(info.processType == kProcessTypeApplication || info.processType == kProcessTypeBackgroundOnly);
  EXPECT_NE(info.processMode & modeCanBackground, 0u);
  EXPECT_EQ(info.processLocation, nullptr);
  EXPECT_GT(info.processSize, 0u);
  EXPECT_LE(info.processFreeMem, info.processSize);
  EXPECT_EQ(info.processTempMemTotal, 0u);
  EXPECT_EQ(info.processPurgeableTempMemTotal, 0u);

  ProcessInfoRec mine{};
  mine.processInfoLength = sizeof mine;
  ASSERT_EQ(GetProcessInformation(&me_, &mine), noErr);
  // The launch date may not be more than 60 ticks, that is one second, past the current uptime.
  EXPECT_GE(info.processLaunchDate, mine.processLaunchDate) << "the child started after us";
  EXPECT_LE(info.processLaunchDate, uptimeSixtieths() + 60);
  // 60 * 60 ticks of 1/60 s is one minute of CPU time.
  EXPECT_LT(info.processActiveTime, 60u * 60u) << "a sleeping child has used little CPU";

  std::string appPath;
  ASSERT_TRUE(macos::FSSpecGetPOSIXPath(&spec, &appPath));
  EXPECT_EQ(canonical(appPath), canonical(ChildProcess::helperPath()));
}

TEST_F(ChildInformation, ActiveTimeCountsOurOwnProcessorTime) {
  const clock_t start = clock();
  volatile unsigned long sink = 0;
  while (clock() - start < CLOCKS_PER_SEC / 4) sink = sink + 1;  // burn a quarter second of CPU
  ProcessInfoRec mine{};
  mine.processInfoLength = sizeof mine;
  ASSERT_EQ(GetProcessInformation(&me_, &mine), noErr);
  EXPECT_GE(mine.processActiveTime, 10u);  // at least 1/6 s, in ticks of 1/60 s
}

TEST_F(ChildInformation, RecordLengthMustBeOneOfTheTwoForms) {
  struct Case {
    UInt32 length;
    OSErr result;
  };
  // Only the exact sizes of the two record forms are accepted. One byte short of the basic form,
  // or 4 bytes past the extended form, is rejected.
  const Case cases[] = {
      {0, paramErr},
      {60, paramErr},  // the 32-bit sizes do not describe these records
      {68, paramErr},
      {sizeof(ProcessInfoRec) - 1, paramErr},
      {sizeof(ProcessInfoRec), noErr},
      {sizeof(ProcessInfoExtendedRec), noErr},
      {sizeof(ProcessInfoExtendedRec) + 4, paramErr},
  };
  for (const Case& c : cases) {
    ProcessInfoExtendedRec info{};
    info.processInfoLength = c.length;
    EXPECT_EQ(GetProcessInformation(&childPsn_, reinterpret_cast<ProcessInfoRec*>(&info)), c.result) << c.length;
    if (c.result != noErr) {
      // info starts zeroed, so a nonzero high word would show that a rejected call still wrote
      // into the record.
      EXPECT_EQ(info.processNumber.highLongOfPSN, 0u) << "nothing written for " << c.length;
    }
  }
  EXPECT_EQ(GetProcessInformation(&childPsn_, nullptr), paramErr);
}

TEST_F(ChildInformation, BasicRecordWithoutBuffersLeavesTheRestAlone) {
  // The guard words lie directly after the basic record and catch any write past it when only the
  // basic length is given.
  struct {
    ProcessInfoRec info;
    UInt32 guard[2];
  } block{};
  block.info.processInfoLength = sizeof(ProcessInfoRec);
  block.guard[0] = block.guard[1] = 0xA5A5A5A5;
  ASSERT_EQ(GetProcessInformation(&childPsn_, &block.info), noErr);
  // With no name or spec buffer supplied, the call must leave these pointers null rather than fill
  // them in.
  EXPECT_EQ(block.info.processName, nullptr);
  EXPECT_EQ(block.info.processAppSpec, nullptr);
  EXPECT_EQ(block.guard[0], 0xA5A5A5A5u) << "the basic form has no extended words";
  EXPECT_EQ(block.guard[1], 0xA5A5A5A5u);
}

TEST_F(ChildInformation, NameAndDictionary) {
  CFStringRef name = nullptr;
  ASSERT_EQ(CopyProcessName(&childPsn_, &name), noErr);
  CFRef<CFStringRef> ownedName(name);
  EXPECT_EQ(text(name), "quelba_test_child");
  EXPECT_EQ(CopyProcessName(&childPsn_, nullptr), paramErr);

  CFRef<CFDictionaryRef> info(
      ProcessInformationCopyDictionary(&childPsn_, kProcessDictionaryIncludeAllInformationMask));
  ASSERT_TRUE(info);
  // A count of 1 means the caller holds the only reference, which CFRef releases.
  EXPECT_EQ(CFGetRetainCount(info.get()), 1);
  EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValue(info.get(), kCFBundleNameKey))), "quelba_test_child");
  EXPECT_EQ(canonical(text(static_cast<CFStringRef>(CFDictionaryGetValue(info.get(), kCFBundleExecutableKey)))),
            canonical(ChildProcess::helperPath()));
  CFRef<CFStringRef> pidKey(CFStringCreateWithCString(nullptr, "pid", kCFStringEncodingUTF8));
  CFRef<CFStringRef> parentKey(CFStringCreateWithCString(nullptr, "ParentPSN", kCFStringEncodingUTF8));
  EXPECT_EQ(number(CFDictionaryGetValue(info.get(), pidKey.get())), child_.pid());
  const long long parent = number(CFDictionaryGetValue(info.get(), parentKey.get()));
  // ParentPSN packs the high word into the upper 32 bits and the low word into the lower 32; for
  // example, {1, 0x20} is stored as 0x100000020.
  EXPECT_EQ(static_cast<UInt32>(static_cast<unsigned long long>(parent) >> 32), me_.highLongOfPSN);
  EXPECT_EQ(static_cast<UInt32>(parent), me_.lowLongOfPSN);
  EXPECT_FALSE(CFDictionaryContainsKey(info.get(), kCFBundleIdentifierKey));
}

// The name comes out as one text from every call; the record holds it in
// MacRoman, as its callers expect, with '?' for what MacRoman cannot hold.
TEST(ProcessName, EveryCallAnswersOneTextAndTheRecordHoldsItInMacRoman) {
  struct Case {
    const char* what;
    std::string commandName;  // as the process sets it
    std::string text;         // UTF-8
    std::string macRoman;
  };
  // In the third case, 14 ASCII letters plus the two-byte é make 16 bytes. The kernel keeps 15,
  // which splits the é, so the leftover lead byte is dropped from every answer. In the last case
  // the byte \351 is not valid UTF-8, so it is read as MacRoman, where it is È.
  const Case cases[] = {
      {"accented", "sléep", "sléep", "sl\216ep"},
      {"beyond MacRoman", "日本x", "日本x", "??x"},
      {"cut inside a character by the kernel", "abcdefghijklmné", "abcdefghijklmn", "abcdefghijklmn"},
      {"not UTF-8: read as MacRoman", "caf\351!", "cafÈ!", "caf\351!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto child = ChildProcess::helper({"named", c.commandName});
    ASSERT_TRUE(child.waitReady());
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(child.pid(), &psn), noErr);

    // The record holds a length-prefixed string: byte 0 is the length and the text follows, so 256
    // bytes fit any length a single byte can give.
    unsigned char record[256] = {};
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    info.processName = record;
    ASSERT_EQ(GetProcessInformation(&psn, &info), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 1), record[0]), c.macRoman);

    CFStringRef name = nullptr;
    ASSERT_EQ(CopyProcessName(&psn, &name), noErr);
    CFRef<CFStringRef> ownedName(name);
    EXPECT_EQ(text(name), c.text);
    CFRef<CFDictionaryRef> dictionary(
        ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask));
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValue(dictionary.get(), kCFBundleNameKey))), c.text);
  }
}

class BundleLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place; TearDown removes the folder and everything in it.
    char pattern[] = "/tmp/quelba-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Starts the program, takes its serial number and answers the POSIX path of its bundle location.
  // Failures are EXPECTs, so the test continues and compares whatever path comes back.
  std::string located(const std::string& program) {
    ChildProcess child(program, {"sleep"});
    EXPECT_TRUE(child.waitReady());
    ProcessSerialNumber psn{};
    EXPECT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
    FSRef location{};
    EXPECT_EQ(GetProcessBundleLocation(&psn, &location), noErr);
    std::string path;
    EXPECT_TRUE(macos::FSRefGetPOSIXPath(&location, &path));
    return path;
  }
  std::string folder_;
};

TEST_F(BundleLocation, FolderWithResourcesBesideTheExecutableIsTheBundle) {
  const std::string program = folder_ + "/quelba_test_child";
  std::filesystem::copy_file(ChildProcess::helperPath(), program);
  EXPECT_EQ(canonical(located(program)), canonical(program)) << "no Resources folder: the executable itself";
  // Once a Resources folder sits beside the executable, the containing folder counts as the
  // bundle.
  std::filesystem::create_directory(folder_ + "/Resources");
  EXPECT_EQ(canonical(located(program)), canonical(folder_));
}

TEST_F(BundleLocation, DeletedExecutableHasNoLocation) {
  const std::string program = folder_ + "/quelba_test_child";
  std::filesystem::copy_file(ChildProcess::helperPath(), program);
  ChildProcess child(program, {"sleep"});
  ASSERT_TRUE(child.waitReady());
  // The file is deleted while its process is still running.
  std::filesystem::remove(program);
  ProcessSerialNumber psn{};
  ASSERT_EQ(GetProcessForPID(child.pid(), &psn), noErr);
  FSRef location{};
  EXPECT_EQ(GetProcessBundleLocation(&psn, &location), fnfErr);
  FSSpec spec{};
  // Preset to a nonzero value, so a zero afterwards shows that the call cleared the spec instead
  // of leaving it untouched.
  spec.parID = 12345;
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  info.processAppSpec = &spec;
  ASSERT_EQ(GetProcessInformation(&psn, &info), noErr) << "the rest of the record is still known";
  const SInt32 folder = spec.parID;  // a packed field: copy before comparing
  EXPECT_EQ(folder, 0) << "an empty FSSpec, not a stale one";
  std::string path;
  EXPECT_FALSE(macos::FSSpecGetPOSIXPath(&spec, &path));
}

}  // namespace
