// ProcessZQV's fourteen properties.
#include <sys/types.h>

#include "host_entries.h"
#include "macos/cf_ref.h"
#include "process_data.h"
#include "process_tables.h"
#include "records.h"
#include "string_conversion.h"

namespace zqv {

namespace {

// True when `data` has a process selected and `info` may be read.
bool infoLoaded(ProcessData& data) { return passesNilGuard(data.info) && data.state == InfoLoaded; }

// Asks the system for the process's current name first. If that fails, it falls back to the name
// kept by the last refresh. It returns null when there is neither.
VELTstringStruct* QXprocessName(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  if (!passesNilGuard(data.serialNumber)) return nullptr;
  CFStringRef name = nullptr;
  if (CopyProcessName(data.serialNumber, &name) == noErr) {
    // `owned` releases the copied name after the conversion on the next line has run.
    macos::CFRef<CFStringRef> owned(name);
    return CFString2QXString(name);
  }
  // The name stored by the last successful refresh, also of a process gone since.
  if (!passesNilGuard(data.info)) return nullptr;
  if (data.state != InfoLoaded || data.name == nullptr) return nullptr;
  return CFString2QXString(data.name);
}

// Lasterror is set to -1 first and cleared to 0 only once a serial number is known. The result of
// IsProcessVisible is not recorded.
bool QXprocessGetVisible(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  data.Lasterror = -1;
  if (!passesNilGuard(data.serialNumber) || data.state == Empty) return false;
  data.Lasterror = 0;
  return IsProcessVisible(data.serialNumber) != 0;
}

void QXprocessSetVisible(VELTobjectStruct* object, std::int32_t, bool visible) {
  ProcessData& data = *processData(object);
  if (!passesNilGuard(data.serialNumber)) return;
  // States ordered below SerialKnown record -1 without any call. Otherwise the OSErr from
  // ShowHideProcess, widened, becomes Lasterror.
  data.Lasterror = data.state >= SerialKnown ? widened(ShowHideProcess(data.serialNumber, visible)) : -1;
}

// Whether the object's process is the one that `which` names.
bool isSameAs(VELTobjectStruct* object, OSErr (*which)(ProcessSerialNumber*)) {
  ProcessData& data = *processData(object);
  if (!passesNilGuard(data.serialNumber) || data.state == Empty) return false;
  ProcessSerialNumber other{};
  // A failure to get the other process, or to compare the two, reads as false.
  if (which(&other) != noErr) return false;
  Boolean same = false;
  if (SameProcess(data.serialNumber, &other, &same) != noErr) return false;
  return same != 0;
}

// Both getters leave Lasterror as it is.
bool QXisFrontProcess(VELTobjectStruct* object, std::int32_t) { return isSameAs(object, GetFrontProcess); }
bool QXisCurrentProcess(VELTobjectStruct* object, std::int32_t) { return isSameAs(object, GetCurrentProcess); }

// The assigned value is not read: assigning false brings the process forward too.
void QXMakeFrontProcess(VELTobjectStruct* object, std::int32_t, bool) {
  ProcessData& data = *processData(object);
  if (!passesNilGuard(data.serialNumber)) return;
  data.Lasterror = data.state >= SerialKnown ? widened(SetFrontProcess(data.serialNumber)) : -1;
}

VELTstringStruct* QXGetMacType(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  // Reads the type code stored by the last refresh; nothing is queried here.
  return infoLoaded(data) ? fourCharCodeString(data.info->processType) : nullptr;
}

VELTstringStruct* QXGetMacCreator(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  return infoLoaded(data) ? fourCharCodeString(data.info->processSignature) : nullptr;
}

std::int32_t QXGetMemSize(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  // Gives 0 both when no info is loaded and when the stored size is 0. The value is truncated to
  // 32 bits.
  return infoLoaded(data) ? static_cast<std::int32_t>(data.info->processSize) : 0;
}

std::int32_t QXGetMemFree(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  return infoLoaded(data) ? static_cast<std::int32_t>(data.info->processFreeMem) : 0;
}

std::int32_t QXGetCPUTime(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  // Comes from the info of the last refresh, so the value is not current.
  return infoLoaded(data) ? static_cast<std::int32_t>(data.info->processActiveTime) : 0;
}

std::int32_t QXgetFlags(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  return infoLoaded(data) ? static_cast<std::int32_t>(data.info->processMode) : 0;
}

VELTobjectStruct* QXGetLaunchProcess(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  if (!infoLoaded(data)) return nullptr;
  const ProcessSerialNumber launcher = data.info->processLauncher;
  // A launcher serial of zero in both halves gives null.
  if (launcher.highLongOfPSN == 0 && launcher.lowLongOfPSN == 0) return nullptr;
  VELTobjectStruct* launcherObject = VELTnewInstance("ProcessZQV");
  if (launcherObject == nullptr) return nullptr;
  ProcessData& launcherData = *processData(launcherObject);
  if (!passesNilGuard(launcherData.serialNumber)) return launcherObject;
  // The serial number and state are set before updateProcess refreshes the new object.
  launcherData.state = SerialKnown;
  *launcherData.serialNumber = launcher;
  updateProcess(launcherData);
  return launcherObject;
}

VELTobjectStruct* QXgetpath(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  // Null when no info is loaded or the process has no application spec.
  if (!infoLoaded(data) || data.info->processAppSpec == nullptr) return nullptr;
  return VELTFolderItemFromFSSpec(data.info->processAppSpec);
}

std::int32_t QXgetProcessID(VELTobjectStruct* object, std::int32_t) {
  ProcessData& data = *processData(object);
  // Requires InfoLoaded, whereas Visible accepts any non-Empty state. Every failure gives 0.
  if (!passesNilGuard(data.serialNumber) || data.state != InfoLoaded) return 0;
  pid_t pid = 0;
  if (GetProcessPID(data.serialNumber, &pid) != noErr) return 0;
  return static_cast<std::int32_t>(pid);
}

// The Lasterror entry is field-backed: the host reads and writes ProcessData's Lasterror at this
// offset, the same field the accessors above set.
constexpr std::int32_t kLasterrorOffset = offsetof(ProcessData, Lasterror);

}  // namespace

// Holds kProcessPropertyCount (14) entries. Entries with a 0 setter word are read-only; only
// Visible, FrontProcess and the field-backed Lasterror can be assigned.
VELTproperty processProperties[kProcessPropertyCount] = {
    {0, "Name", "String", kVELTPropertyFlags, word(QXprocessName), 0, 0, 0, 0, 0, 0, 0},
    {0, "Visible", "Boolean", kVELTPropertyFlags, word(QXprocessGetVisible), word(QXprocessSetVisible), 0, 0, 0, 0, 0,
     0},
    {0, "FrontProcess", "Boolean", kVELTPropertyFlags, word(QXisFrontProcess), word(QXMakeFrontProcess), 0, 0, 0, 0, 0,
     0},
    {0, "CurrentProcess", "Boolean", kVELTPropertyFlags, word(QXisCurrentProcess), 0, 0, 0, 0, 0, 0, 0},
    {0, "MacType", "String", kVELTPropertyFlags, word(QXGetMacType), 0, 0, 0, 0, 0, 0, 0},
    {0, "MacCreator", "String", kVELTPropertyFlags, word(QXGetMacCreator), 0, 0, 0, 0, 0, 0, 0},
    {0, "MemorySize", "Integer", kVELTPropertyFlags, word(QXGetMemSize), 0, 0, 0, 0, 0, 0, 0},
    {0, "MemoryFree", "Integer", kVELTPropertyFlags, word(QXGetMemFree), 0, 0, 0, 0, 0, 0, 0},
    {0, "LaunchProcess", "ProcessZQV", kVELTPropertyFlags, word(QXGetLaunchProcess), 0, 0, 0, 0, 0, 0, 0},
    {0, "CPUTime", "Integer", kVELTPropertyFlags, word(QXGetCPUTime), 0, 0, 0, 0, 0, 0, 0},
    {0, "Path", "Folderitem", kVELTPropertyFlags, word(QXgetpath), 0, 0, 0, 0, 0, 0, 0},
    {0, "ProcessID", "integer", kVELTPropertyFlags, word(QXgetProcessID), 0, 0, 0, 0, 0, 0, 0},
    {0, "Flags", "integer", kVELTPropertyFlags, word(QXgetFlags), 0, 0, 0, 0, 0, 0, 0},
    {0, "Lasterror", "integer", kVELTPropertyFlags, kVELTFieldBacked, kVELTFieldBacked, kLasterrorOffset, 0, 0, 0, 0,
     0},
};

}  // namespace zqv
