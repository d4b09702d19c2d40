/*
 * Holds the lifetime and refresh of ProcessZQV's instance data. The constructor allocates the
 * serial number, the extended information record and the record's spec and name buffers, and the
 * destructor frees them. updateProcess refreshes the record and the owned CF name for the selected
 * serial number. Members call passesNilGuard first, which raises NilObjectException when
 * construction left a buffer unallocated.
 */
#include "process_data.h"

#include <cstdio>
#include <cstdlib>

#include "exceptions.h"
#include "records.h"

namespace zqv {

// Points into the host object's instance area for processClass, so the object has to be a
// ProcessZQV.
ProcessData* processData(VELTobjectStruct* object) { return instanceData<ProcessData>(processClass, object); }

bool passesNilGuard(const void* pointer) {
  if (pointer != nullptr) return true;
  RaiseException("NilObjectException", "ProcessZQV not initialized.", kVELTEncodingASCII, 0);
  return false;
}

void updateProcess(ProcessData& data) {
  if (!passesNilGuard(data.serialNumber) || !passesNilGuard(data.info)) return;
  // An Empty state means no serial number has been chosen, so there is nothing to refresh.
  if (data.state == Empty) return;
  // Lowered before the call, so a failed refresh leaves the information marked as not valid.
  data.state = SerialKnown;
  if (GetProcessInformation(data.serialNumber, reinterpret_cast<ProcessInfoRec*>(data.info)) != noErr) return;
  data.state = InfoLoaded;
  CFStringRef name = nullptr;
  if (CopyProcessName(data.serialNumber, &name) != noErr && data.info->processName != nullptr) {
    // Gone a moment ago: the record's copy is the best there is.
    const StringPtr stored = data.info->processName;
    // The stored name is a Pascal string: stored[0] bytes of MacRoman text starting at stored + 1.
    name = CFStringCreateWithBytes(nullptr, stored + 1, stored[0], kCFStringEncodingMacRoman, false);
  }
  // The old name is released only once the new one (or null) is in hand; a failed copy with no
  // stored name leaves name null.
  if (data.name != nullptr) CFRelease(data.name);
  data.name = name;
}

namespace {

void raiseAllocationFailure(long long bytes) {
  char message[100] = {};
  // The byte count is put in the message; 100 bytes holds this message for any long long.
  std::snprintf(message, sizeof message, "Failed to allocate %lld bytes of memory for process info data.", bytes);
  RaiseException("OutOfMemoryException", message, kVELTEncodingASCII, 0);
}

}  // namespace

void ProcessConstructor(VELTobjectStruct* object) {
  ProcessData& data = *processData(object);
  // Every field is set before any allocation, so a constructor that stops early leaves Empty and
  // null pointers for the guards and the destructor.
  data.state = Empty;
  data.serialNumber = nullptr;
  data.info = nullptr;
  data.name = nullptr;
  data.serialNumber = static_cast<ProcessSerialNumber*>(std::calloc(1, sizeof(ProcessSerialNumber)));
  // On failure, info and the buffers stay null, and passesNilGuard raises in each later member
  // that needs them.
  if (data.serialNumber == nullptr) {
    raiseAllocationFailure(sizeof(ProcessSerialNumber));
    return;
  }
  data.info = static_cast<ProcessInfoExtendedRec*>(std::calloc(1, sizeof(ProcessInfoExtendedRec)));
  if (data.info == nullptr) {
    raiseAllocationFailure(sizeof(ProcessInfoExtendedRec));
    return;
  }
  // Sized to the extended record so GetProcessInformation fills the extended fields too.
  data.info->processInfoLength = sizeof(ProcessInfoExtendedRec);
  data.info->processAppSpec = static_cast<FSSpec*>(std::calloc(1, sizeof(FSSpec)));
  data.info->processLocation = nullptr;
  // 256 bytes: one length byte plus up to 255 characters of name.
  data.info->processName = static_cast<StringPtr>(std::calloc(256, 1));
}

void ProcessDestructor(VELTobjectStruct* object) {
  ProcessData& data = *processData(object);
  // Any of these pointers may be null after a failed constructor; free(nullptr) does nothing.
  if (data.info != nullptr) {
    std::free(data.info->processName);
    std::free(data.info->processAppSpec);
    std::free(data.info);
  }
  // Each pointer is set to null after being freed, so a second call frees nothing twice.
  data.info = nullptr;
  if (data.name != nullptr) CFRelease(data.name);
  data.name = nullptr;
  std::free(data.serialNumber);
  data.serialNumber = nullptr;
}

}  // namespace zqv
