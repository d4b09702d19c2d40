// What the Process Manager tells about one process: its information record,
// its name, its bundle and its information dictionary.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "macos/cf_number.h"
#include "macos/cf_ref.h"
#include "macos/process_manager.h"
#include "process_stat.h"
#include "process_windows.h"

namespace {

using macos::CFRef;
using macos::process::ProcessHandle;
using macos::process::ProcessStat;
using macos::process::resolveSerialNumber;

UInt32 saturated(unsigned long long value) {
  return static_cast<UInt32>(std::min<unsigned long long>(value, std::numeric_limits<UInt32>::max()));
}

ProcessSerialNumber launcherOf(const ProcessStat& stat) {
  ProcessSerialNumber parent{0, kNoProcess};
  if (stat.parent > 0) {
    if (const auto found = macos::process::readProcessStat(stat.parent)) parent = found->serialNumber();
  }
  return parent;
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

CFStringRef fromBytes(const std::string& bytes, CFStringEncoding encoding) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                 static_cast<CFIndex>(bytes.size()), encoding, false);
}

// Names are bytes on Linux, UTF-8 on every modern system. One that is not
// UTF-8 still comes out, read as MacRoman.
CFStringRef makeText(const std::string& name) {
  if (CFStringRef utf8 = fromBytes(name, kCFStringEncodingUTF8)) return utf8;
  return fromBytes(name, kCFStringEncodingMacRoman);
}

// The kernel keeps 15 bytes of a command name, cutting a character in two
// where it falls: the cut character's first bytes are left out.
std::string withoutCutCharacter(const std::string& name) {
  constexpr std::size_t kCommandNameLimit = 15;
  if (name.size() != kCommandNameLimit) return name;
  for (std::size_t back = 1; back <= 3; ++back) {
    const auto byte = static_cast<unsigned char>(name[name.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead lies further back
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? name.substr(0, name.size() - back) : name;
  }
  return name;
}

// The one text that every call gives as the process's name.
CFStringRef makeName(const ProcessStat& stat) {
  const std::string name = macos::process::processName(stat);
  const std::string whole = withoutCutCharacter(name);
  if (whole != name) {
    if (CFStringRef text = fromBytes(whole, kCFStringEncodingUTF8)) return text;
  }
  return makeText(name);
}

// The record's name: a length byte and up to 255 bytes of MacRoman, '?' for
// a character that MacRoman lacks, never part of a character.
void fillRecordName(const ProcessStat& stat, StringPtr record) {
  record[0] = 0;
  CFRef<CFStringRef> name(makeName(stat));
  if (!name) return;
  CFIndex used = 0;
  CFStringGetBytes(name.get(), CFRangeMake(0, CFStringGetLength(name.get())), kCFStringEncodingMacRoman, '?', false,
                   record + 1, 255, &used);
  record[0] = static_cast<unsigned char>(used);
}

// Fills every field that both record forms share; the caller checked the length.
void fillRecord(const ProcessStat& stat, ProcessInfoRec* info) {
  const bool windowed = macos::process::hasWindows(stat.pid);
  if (info->processName) fillRecordName(stat, info->processName);
  info->processNumber = stat.serialNumber();
  info->processType = windowed ? kProcessTypeApplication : kProcessTypeBackgroundOnly;
  info->processSignature = kProcessSignatureUnknown;
  info->processMode = modeCanBackground | modeMultiLaunch | modeHighLevelEventAware | (windowed ? 0 : modeOnlyBackground);
  info->processLocation = nullptr;
  static const unsigned long long pageBytes = static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
  const unsigned long long resident = stat.residentPages * pageBytes;
  info->processSize = saturated(stat.virtualBytes);
  info->processFreeMem = saturated(stat.virtualBytes > resident ? stat.virtualBytes - resident : 0);
  info->processLauncher = launcherOf(stat);
  info->processLaunchDate = macos::process::toSixtieths(stat.startTicks);
  info->processActiveTime = macos::process::toSixtieths(stat.userTicks + stat.systemTicks);
  if (info->processAppSpec) {
    std::memset(info->processAppSpec, 0, sizeof(FSSpec));
    if (const auto path = macos::process::readExecutablePath(stat.pid)) {
      FSSpec spec{};
      if (macos::FSSpecFromPOSIXPath(*path, &spec) == noErr) *info->processAppSpec = spec;
    }
  }
}

}  // namespace

extern "C" {

OSErr GetProcessInformation(const ProcessSerialNumber* PSN, ProcessInfoRec* info) {
  if (!info) return paramErr;
  const UInt32 length = info->processInfoLength;
  if (length != sizeof(ProcessInfoRec) && length != sizeof(ProcessInfoExtendedRec)) return paramErr;
  ProcessStat stat;
  ProcessHandle handle;
  if (const OSErr error = resolveSerialNumber(PSN, stat, &handle)) return error;
  fillRecord(stat, info);
  // What was read through the pid is the process's own only if it still runs.
  if (handle.hasExited()) return procNotFound;
  if (length == sizeof(ProcessInfoExtendedRec)) {
    auto* extended = reinterpret_cast<ProcessInfoExtendedRec*>(info);
    extended->processTempMemTotal = 0;
    extended->processPurgeableTempMemTotal = 0;
  }
  return noErr;
}

OSStatus CopyProcessName(const ProcessSerialNumber* psn, CFStringRef* name) {
  if (!name) return paramErr;
  ProcessStat stat;
  ProcessHandle handle;
  if (const OSErr error = resolveSerialNumber(psn, stat, &handle)) return error;
  CFRef<CFStringRef> made(makeName(stat));
  // The name may come from the executable, read through the pid.
  if (handle.hasExited()) return procNotFound;
  if (!made) return memFullErr;
  *name = made.release();
  return noErr;
}

OSStatus GetProcessBundleLocation(const ProcessSerialNumber* psn, FSRef* location) {
  if (!location) return paramErr;
  ProcessStat stat;
  ProcessHandle handle;
  if (const OSErr error = resolveSerialNumber(psn, stat, &handle)) return error;
  const auto executable = macos::process::readExecutablePath(stat.pid);
  if (handle.hasExited()) return procNotFound;
  if (!executable) return fnfErr;
  const std::string folder = folderOf(*executable);
  const std::string bundle = isFolder(folder + "/Resources") ? folder : *executable;
  return macos::FSRefFromPOSIXPath(bundle, location);
}

CFDictionaryRef ProcessInformationCopyDictionary(const ProcessSerialNumber* PSN, UInt32 /*infoToReturn*/) {
  ProcessStat stat;
  ProcessHandle handle;
  if (resolveSerialNumber(PSN, stat, &handle) != noErr) return nullptr;
  CFRef<CFMutableDictionaryRef> dictionary(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  if (!dictionary) return nullptr;
  auto set = [&](CFStringRef key, CFTypeRef value) {
    if (value) CFDictionarySetValue(dictionary.get(), key, value);
  };
  set(kCFBundleNameKey, CFRef<CFStringRef>(makeName(stat)).get());
  if (const auto executable = macos::process::readExecutablePath(stat.pid))
    set(kCFBundleExecutableKey, CFRef<CFStringRef>(makeText(*executable)).get());
  const long long pid = stat.pid;
  const ProcessSerialNumber parent = launcherOf(stat);
  const long long parentWords =
      static_cast<long long>((static_cast<unsigned long long>(parent.highLongOfPSN) << 32) | parent.lowLongOfPSN);
  CFRef<CFStringRef> pidKey(CFStringCreateWithCString(nullptr, "pid", kCFStringEncodingUTF8));
  CFRef<CFStringRef> parentKey(CFStringCreateWithCString(nullptr, "ParentPSN", kCFStringEncodingUTF8));
  if (!pidKey || !parentKey) return nullptr;
  set(pidKey.get(), CFRef<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberSInt64Type, &pid)).get());
  set(parentKey.get(), CFRef<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberSInt64Type, &parentWords)).get());
  if (handle.hasExited()) return nullptr;
  return dictionary.release();
}

}  // extern "C"
