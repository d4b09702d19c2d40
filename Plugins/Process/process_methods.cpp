// ProcessZQV's methods and shared methods, the class record, and the global
// method CountProcessesZQV.
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "exceptions.h"
#include "folder_items.h"
#include "host_entries.h"
#include "macos/cf_ref.h"
#include "process_data.h"
#include "process_tables.h"
#include "records.h"
#include "string_conversion.h"

namespace zqv {

namespace {

// Objects of the CF plug-in carry their CoreFoundation reference at byte 24
// and, once set up, this marker at byte 32.
constexpr std::size_t kCFObjectReferenceOffset = 24;
constexpr std::size_t kCFObjectMarkerOffset = 32;
constexpr std::uint32_t kCFObjectMarker = 0x51584346;

// Eight bytes, two 32-bit words; QXGetProcess refuses a smaller memoryblock and MacProcessSerial
// makes one of this size.
constexpr std::int32_t kSerialNumberBytes = sizeof(ProcessSerialNumber);

// The guard that opens nearly every method: the object must have its serial number.
ProcessData* guarded(VELTobjectStruct* object) {
  ProcessData* data = processData(object);
  // Null after the guard has raised, so callers just return.
  return passesNilGuard(data->serialNumber) ? data : nullptr;
}

// Selecting: the state is Empty until the platform has answered.
void select(VELTobjectStruct* object, OSErr (*choose)(ProcessSerialNumber*)) {
  ProcessData* data = guarded(object);
  if (data == nullptr) return;
  // Marked Empty before choosing, so a failed choice leaves the object unselected rather than
  // still showing the old process.
  data->state = Empty;
  if (choose(data->serialNumber) != noErr) return;
  data->state = SerialKnown;
  // updateProcess raises it to InfoLoaded when the information can be had.
  updateProcess(*data);
}

std::int32_t TransformToForegroundApplication(VELTobjectStruct* object) {
  ProcessData& data = *processData(object);
  // Not guarded: it reads only state, which a failed constructor leaves Empty, so -1 is answered
  // before the serial number is touched.
  if (data.state == Empty) return -1;
  return TransformProcessType(data.serialNumber, kProcessTransformToForegroundApplication);
}

VELTmemoryBlockStruct* MacProcessSerial(VELTobjectStruct* object) {
  ProcessData* data = guarded(object);
  if (data == nullptr || data->state == Empty) return nullptr;
  // The new block is held by a HostObject, so it is released on any failure; release() hands it to
  // the caller only after the copy.
  try {
    HostObject block(reinterpret_cast<VELTobjectStruct*>(VELTNewMemoryBlockOriginal(kSerialNumberBytes)));
    if (block) {
      void* bytes = VELTMemoryBlockGetPtr(reinterpret_cast<VELTmemoryBlockStruct*>(block.get()));
      if (bytes != nullptr) {
        std::memcpy(bytes, data->serialNumber, kSerialNumberBytes);
        return reinterpret_cast<VELTmemoryBlockStruct*>(block.release());
      }
    }
  } catch (const std::bad_alloc&) {
  }
  // A nil block, a nil pointer or a bad_alloc all end here as an OutOfMemoryException.
  char message[200] = {};
  std::snprintf(message, sizeof message, "Failed to allocate a memoryblock with %lld bytes in size.",
                static_cast<long long>(kSerialNumberBytes));
  RaiseException("OutOfMemoryException", message, kVELTEncodingASCII, 0);
  return nullptr;
}

// The three Windows path members answer nil here.
VELTstringStruct* WinProcessImagePath(VELTobjectStruct*) { return nullptr; }
VELTstringStruct* WinFullProcessImagePath(VELTobjectStruct*) { return nullptr; }
VELTstringStruct* WinModulePath(VELTobjectStruct*) { return nullptr; }

// Both selectors share select and differ only in which process the platform chooses.
void QXGetCurrentProcess(VELTobjectStruct* object) { select(object, GetCurrentProcess); }
void QXGetFrontProcess(VELTobjectStruct* object) { select(object, GetFrontProcess); }

bool QXSameAs(VELTobjectStruct* object, VELTobjectStruct* other) {
  ProcessData* data = guarded(object);
  // The other object is not nil-guarded; if its constructor failed it reads Empty and the answer
  // is False.
  if (data == nullptr || other == nullptr) return false;
  ProcessData& otherData = *processData(other);
  // Both need a chosen serial number: SerialKnown or InfoLoaded.
  if (data->state < SerialKnown || otherData.state < SerialKnown) return false;
  Boolean same = false;
  if (SameProcess(data->serialNumber, otherData.serialNumber, &same) != noErr) return false;
  return same != 0;
}

VELTobjectStruct* QXBundle(VELTobjectStruct* object) {
  ProcessData* data = guarded(object);
  if (data == nullptr || data->state == Empty) return nullptr;
  FSRef location{};
  // The location is asked for afresh each time; nothing of it is kept in the record.
  if (GetProcessBundleLocation(data->serialNumber, &location) != noErr) return nullptr;
  return VELTFolderItemFromFSRef(location);
}

// Not guarded itself: updateProcess runs both nil guards.
void QXUpdate(VELTobjectStruct* object) { updateProcess(*processData(object)); }

bool QXNext(VELTobjectStruct* object) {
  ProcessData* data = guarded(object);
  if (data == nullptr) return false;
  data->state = Empty;
  // Steps on from the serial number already held; a failure's code goes to Lasterror and the state
  // stays Empty.
  const OSErr result = GetNextProcess(data->serialNumber);
  if (result != noErr) {
    data->Lasterror = widened(result);
    return false;
  }
  data->state = SerialKnown;
  updateProcess(*data);
  return true;
}

std::int32_t QXKill1(VELTobjectStruct* object) {
  ProcessData* data = guarded(object);
  if (data == nullptr) return 0;
  // Only a process with loaded information is killed; otherwise Lasterror is -1. The result is
  // Lasterror itself, so property and answer agree, and 0 means the nil guard raised.
  data->Lasterror = data->state == InfoLoaded ? widened(KillProcess(data->serialNumber)) : -1;
  return data->Lasterror;
}

// The timeout is not read: the process is killed at once.
std::int32_t QXKill2(VELTobjectStruct* object, std::int32_t) { return QXKill1(object); }

void QXFirst(VELTobjectStruct* object) {
  ProcessData* data = guarded(object);
  if (data == nullptr) return;
  // Unlike QXNext, the serial is reset to {0, kNoProcess}, so GetNextProcess gives the first
  // process; a failure here leaves Lasterror as it was.
  data->state = Empty;
  *data->serialNumber = ProcessSerialNumber{0, kNoProcess};
  if (GetNextProcess(data->serialNumber) != noErr) return;
  data->state = SerialKnown;
  updateProcess(*data);
}

// Service mode does not apply here; always False.
bool QXSetWinService(VELTobjectStruct*, bool) { return false; }

void QXGetProcess(VELTobjectStruct* object, VELTmemoryBlockStruct* serial) {
  // The memoryblock is checked before the object guard, so a nil block raises even on an object
  // whose construction failed.
  if (serial == nullptr) {
    RaiseException("NilObjectException", "memoryblock is nil", kVELTEncodingASCII, 0);
    return;
  }
  ProcessData* data = guarded(object);
  if (data == nullptr) return;
  const std::int32_t size = VELTMemoryBlockGetSize(serial);
  // A size of -1, answered while the size entry is missing, skips this check; a 4-byte block
  // raises, an 8-byte one passes.
  if (size >= 0 && size < kSerialNumberBytes) {
    RaiseException("RuntimeException", "memoryblock is smaller than 8 bytes", kVELTEncodingASCII, 0);
    return;
  }
  const void* bytes = VELTMemoryBlockGetPtr(serial);
  if (bytes == nullptr) {
    RaiseException("NilObjectException", "memoryblock is nil", kVELTEncodingASCII, 0);
    return;
  }
  // The first eight bytes are taken as they are; updateProcess then finds out whether any process
  // has that serial number.
  std::memcpy(data->serialNumber, bytes, kSerialNumberBytes);
  data->state = SerialKnown;
  updateProcess(*data);
}

macos::CFRef<CFDictionaryRef> informationDictionary(const ProcessData& data) {
  // An owned CF copy with all information keys; nil when the call fails.
  return macos::CFRef<CFDictionaryRef>(
      ProcessInformationCopyDictionary(data.serialNumber, kProcessDictionaryIncludeAllInformationMask));
}

VELTobjectStruct* QXProcessInformation(VELTobjectStruct* object) {
  ProcessData* data = guarded(object);
  if (data == nullptr || data->state == Empty) return nullptr;
  auto dictionary = informationDictionary(*data);
  if (!dictionary) return nullptr;
  HostObject holder(VELTnewInstance("CFDictionaryZQV"));
  // CFObjectZQV is the fallback when the host cannot make CFDictionaryZQV; with neither, the
  // answer is nil.
  if (!holder) holder.reset(VELTnewInstance("CFObjectZQV"));
  if (!holder) return nullptr;
  auto* bytes = reinterpret_cast<unsigned char*>(holder.get());
  std::uint32_t marker = 0;
  std::memcpy(&marker, bytes + kCFObjectMarkerOffset, sizeof marker);
  // Byte 24 is written only when the marker shows the expected layout; otherwise nil is answered
  // and the holder releases the new object.
  if (marker != kCFObjectMarker) return nullptr;
  // The object takes the one reference of its own that it will release.
  CFTypeRef reference = CFRetain(dictionary.get());
  // The dictionary holder still releases its own reference on return, leaving only the retained
  // one to the object.
  std::memcpy(bytes + kCFObjectReferenceOffset, &reference, sizeof reference);
  return holder.release();
}

void QXSetFrontProcessWithOptions(VELTobjectStruct* object, std::int32_t options) {
  ProcessData* data = guarded(object);
  if (data == nullptr) return;
  // The result goes to Lasterror only, -1 when no process is selected; options pass through as the
  // option bits.
  data->Lasterror = data->state == Empty
                        ? -1
                        : static_cast<std::int32_t>(
                              SetFrontProcessWithOptions(data->serialNumber, static_cast<OptionBits>(options)));
}

VELTstringStruct* QXProcessBundleID(VELTobjectStruct* object) {
  ProcessData* data = guarded(object);
  if (data == nullptr || data->state == Empty) return nullptr;
  auto dictionary = informationDictionary(*data);
  if (!dictionary) return nullptr;
  // The value is borrowed from the dictionary and converted before the dictionary holder releases
  // it.
  const void* value = CFDictionaryGetValue(dictionary.get(), CFSTR("CFBundleIdentifier"));
  // A missing key or a value that is not a string answers nil.
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return nullptr;
  return CFString2QXString(static_cast<CFStringRef>(value));
}

// The pid of a process whose information is loaded.
bool loadedPid(ProcessData* data, pid_t& pid) {
  // InfoLoaded is required, not just SerialKnown, so a process whose last refresh failed is
  // refused.
  if (data == nullptr || data->state != InfoLoaded) return false;
  pid = 0;
  return GetProcessPID(data->serialNumber, &pid) == noErr;
}

std::int32_t getPriority(VELTobjectStruct* object) {
  pid_t pid = 0;
  // 0 when no loaded pid can be had; otherwise getpriority's answer for that pid.
  if (!loadedPid(guarded(object), pid)) return 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
}

void setPriority(VELTobjectStruct* object, std::int32_t value) {
  pid_t pid = 0;
  // A failure of setpriority is not reported.
  if (loadedPid(guarded(object), pid)) setpriority(PRIO_PROCESS, static_cast<id_t>(pid), value);
}

// Shared methods: no object.
std::int32_t QXKillProcess(std::int32_t processID, std::int32_t) {
  // The timeout is not read; the failure code of GetProcessForPID is returned as it is.
  ProcessSerialNumber serial{0, 0};
  const OSStatus found = GetProcessForPID(static_cast<pid_t>(processID), &serial);
  if (found != noErr) return found;
  return widened(KillProcess(&serial));
}

std::int32_t qxgetpid() { return static_cast<std::int32_t>(getpid()); }
// The id goes straight to getpriority with no Process Manager lookup, so any pid may be asked
// about.
std::int32_t qxgetPriority(std::int32_t processID) {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(processID));
}
void qxsetPriority(std::int32_t processID, std::int32_t value) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(processID), value);
}
// The two Windows priority-class members answer 0 here.
std::int32_t WinSetPriorityClass(std::int32_t, std::int32_t) { return 0; }
std::int32_t WinGetPriorityClass(std::int32_t) { return 0; }

std::int32_t QXCountProcesses() {
  // Counts by walking the whole list from kNoProcess; no object is involved.
  ProcessSerialNumber serial{0, kNoProcess};
  std::int32_t count = 0;
  while (GetNextProcess(&serial) == noErr) ++count;
  return count;
}

// Priority is the one instance member here with a setter: Priority = n calls setPriority.
VELTmethodDefinition processMethods[] = {
    {word(TransformToForegroundApplication), 0, "TransformToForegroundApplication as integer", kVELTMethodFlags, 0,
     0},
    {word(MacProcessSerial), 0, "MacProcessSerial as Memoryblock", kVELTMethodFlags, 0, 0},
    {word(WinProcessImagePath), 0, "WinProcessImagePath as string", kVELTMethodFlags, 0, 0},
    {word(WinFullProcessImagePath), 0, "WinFullProcessImagePath as string", kVELTMethodFlags, 0, 0},
    {word(WinModulePath), 0, "WinModulePath as string", kVELTMethodFlags, 0, 0},
    {word(QXGetCurrentProcess), 0, "GetCurrentProcess", kVELTMethodFlags, 0, 0},
    {word(QXGetFrontProcess), 0, "GetFrontProcess", kVELTMethodFlags, 0, 0},
    {word(QXSameAs), 0, "SameAs(other as ProcessZQV) as boolean", kVELTMethodFlags, 0, 0},
    {word(QXBundle), 0, "Bundle as folderitem", kVELTMethodFlags, 0, 0},
    {word(QXUpdate), 0, "Update", kVELTMethodFlags, 0, 0},
    {word(QXNext), 0, "GetNextProcess as boolean", kVELTMethodFlags, 0, 0},
    {word(QXKill1), 0, "KillProcess as integer", kVELTMethodFlags, 0, 0},
    {word(QXKill2), 0, "KillProcess(timeoutms as integer) as integer", kVELTMethodFlags, 0, 0},
    {word(QXQuit), 0, "QuitProcess as integer", kVELTMethodFlags, 0, 0},
    {word(QXFirst), 0, "GetFirstProcess", kVELTMethodFlags, 0, 0},
    {word(QXSetWinService), 0, "SetServiceMode(ismode as boolean) as boolean", kVELTMethodFlags, 0, 0},
    {word(QXGetProcess), 0, "GetProcess(serial as memoryblock)", kVELTMethodFlags, 0, 0},
    {word(QXProcessInformation), 0, "ProcessInformationCFDictionary as object", kVELTMethodFlags, 0, 0},
    {word(QXSetFrontProcessWithOptions), 0, "SetFrontProcessWithOptions(options as integer)", kVELTMethodFlags, 0,
     0},
    {word(QXProcessBundleID), 0, "BundleID as string", kVELTMethodFlags, 0, 0},
    {word(getPriority), word(setPriority), "Priority as integer", kVELTMethodFlags, 0, 0},
};

// Shared methods take no object; Priority(ProcessID) is assignable as well.
VELTmethodDefinition processSharedMethods[] = {
    {word(QXKillProcess), 0, "KillProcess(ProcessID as integer, timeout as integer) as integer", kVELTMethodFlags,
     0, 0},
    {word(qxgetpid), 0, "CurrentProcessID as integer", kVELTMethodFlags, 0, 0},
    {word(qxgetPriority), word(qxsetPriority), "Priority(ProcessID as integer) as integer", kVELTMethodFlags, 0, 0},
    {word(WinSetPriorityClass), 0,
     "WinSetPriorityClass(ProcessID as integer, PriorityClass as integer) as integer", kVELTMethodFlags, 0, 0},
    {word(WinGetPriorityClass), 0, "WinGetPriorityClass(ProcessID as integer) as integer", kVELTMethodFlags, 0, 0},
};

}  // namespace

// 32 is the size declared to the host; process_data.h asserts that ProcessData fits in it.
VELTclassDefinition processClass = classRecord({
    .name = "ProcessZQV",
    .dataSize = 32,
    .constructor = word(ProcessConstructor),
    .destructor = word(ProcessDestructor),
    .properties = tableWord(processProperties),
    .propertyCount = kProcessPropertyCount,
    .methods = tableWord(processMethods),
    .methodCount = countOf(processMethods),
    .sharedMethods = tableWord(processSharedMethods),
    .sharedMethodCount = countOf(processSharedMethods),
});

// A single method record, not an array like the class tables.
VELTmethodDefinition globalMethods = {word(QXCountProcesses), 0, "CountProcessesZQV as integer", kVELTMethodFlags,
                                      0, 0};

}  // namespace zqv
