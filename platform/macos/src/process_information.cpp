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

CFStringRef makeName(const std::string& name) {
  // Names are bytes on Linux; one that is not UTF-8 still comes out, read as MacRoman.
  const auto* bytes = reinterpret_cast<const UInt8*>(name.data());
  const auto length = static_cast<CFIndex>(name.size());
  if (CFStringRef utf8 = CFStringCreateWithBytes(nullptr, bytes, length, kCFStringEncodingUTF8, false)) return utf8;
  return CFStringCreateWithBytes(nullptr, bytes, length, kCFStringEncodingMacRoman, false);
}

// Fills every field that both record forms share; the caller checked the length.
void fillRecord(const ProcessStat& stat, ProcessInfoRec* info) {
  const bool windowed = macos::process::hasWindows(stat.pid);
  if (info->processName) {
    const std::string name = macos::process::processName(stat);
    const size_t length = std::min<size_t>(name.size(), 255);
    info->processName[0] = static_cast<unsigned char>(length);
    std::memcpy(info->processName + 1, name.data(), length);
  }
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
  if (const OSErr error = resolveSerialNumber(psn, stat)) return error;
  CFStringRef made = makeName(macos::process::processName(stat));
  if (!made) return memFullErr;
  *name = made;
  return noErr;
}

OSStatus GetProcessBundleLocation(const ProcessSerialNumber* psn, FSRef* location) {
  if (!location) return paramErr;
  ProcessStat stat;
  if (const OSErr error = resolveSerialNumber(psn, stat)) return error;
  const auto executable = macos::process::readExecutablePath(stat.pid);
  if (!executable) return fnfErr;
  const std::string folder = folderOf(*executable);
  const std::string bundle = isFolder(folder + "/Resources") ? folder : *executable;
  return macos::FSRefFromPOSIXPath(bundle, location);
}

CFDictionaryRef ProcessInformationCopyDictionary(const ProcessSerialNumber* PSN, UInt32 /*infoToReturn*/) {
  ProcessStat stat;
  if (resolveSerialNumber(PSN, stat) != noErr) return nullptr;
  CFRef<CFMutableDictionaryRef> dictionary(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  if (!dictionary) return nullptr;
  auto set = [&](CFStringRef key, CFTypeRef value) {
    if (value) CFDictionarySetValue(dictionary.get(), key, value);
  };
  set(kCFBundleNameKey, CFRef<CFStringRef>(makeName(macos::process::processName(stat))).get());
  if (const auto executable = macos::process::readExecutablePath(stat.pid))
    set(kCFBundleExecutableKey, CFRef<CFStringRef>(makeName(*executable)).get());
  const long long pid = stat.pid;
  const ProcessSerialNumber parent = launcherOf(stat);
  const long long parentWords =
      static_cast<long long>((static_cast<unsigned long long>(parent.highLongOfPSN) << 32) | parent.lowLongOfPSN);
  CFRef<CFStringRef> pidKey(CFStringCreateWithCString(nullptr, "pid", kCFStringEncodingUTF8));
  CFRef<CFStringRef> parentKey(CFStringCreateWithCString(nullptr, "ParentPSN", kCFStringEncodingUTF8));
  if (!pidKey || !parentKey) return nullptr;
  set(pidKey.get(), CFRef<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberSInt64Type, &pid)).get());
  set(parentKey.get(), CFRef<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberSInt64Type, &parentWords)).get());
  return dictionary.release();
}

}  // extern "C"
