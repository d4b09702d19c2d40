// ProcessZQV's instance data and the steps its members share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "macos/process_manager.h"
#include "qx/plugin_abi.h"

namespace zqv {

enum ProcessDataState : std::int32_t {
  Empty = 0,        // no process selected, or the last selection failed
  SerialKnown = 1,  // serialNumber names a process; info is not valid
  InfoLoaded = 2,   // info holds the last successful refresh
};

struct ProcessData {
  std::int32_t state;
  std::int32_t Lasterror;  // read and written by the host itself
  ProcessSerialNumber* serialNumber;
  ProcessInfoExtendedRec* info;
  // The name at the last successful refresh, whole (the record holds it in
  // MacRoman); owned, answered once the process has gone.
  CFStringRef name;
};
static_assert(offsetof(ProcessData, Lasterror) == 4, "Lasterror is a field-backed property at offset 4");
static_assert(sizeof(ProcessData) <= 32, "the class declares 32 bytes of instance data");

ProcessData* processData(VELTobjectStruct* object);

void ProcessConstructor(VELTobjectStruct* object);
void ProcessDestructor(VELTobjectStruct* object);

// Raises "ProcessZQV not initialized." when `pointer` is null; true when the
// member may go on.
bool passesNilGuard(const void* pointer);

// The refresh: SerialKnown, then InfoLoaded when the information (and the
// name) can be had.
void updateProcess(ProcessData& data);

// A result code widened with its sign.
inline std::int32_t widened(OSErr result) { return static_cast<std::int32_t>(result); }

}  // namespace zqv
