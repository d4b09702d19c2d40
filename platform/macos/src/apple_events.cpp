/*
 * Builds minimal Apple event descriptors and sends the only event this layer delivers.
 * AECreateDesc copies caller bytes into heap storage. AECreateAppleEvent records the event class,
 * id, return and transaction ids, and a copy of the target's type and bytes. AESend turns a quit
 * event addressed by a ProcessSerialNumber into SIGTERM. Any other event is answered
 * errAEEventNotHandled once its target is found to exist. Each descriptor owns its dataHandle
 * until AEDisposeDesc deletes it and resets the descriptor to the null one.
 */
#include "macos/apple_events.h"

#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "process_signals.h"

// A descriptor's data: plain bytes, or for an Apple event its class, id and a
// copy of its target. Both live behind the one opaque handle.
struct OpaqueAEDataStorageType {
  std::vector<unsigned char> bytes;
  AEEventClass eventClass = 0;
  AEEventID eventID = 0;
  DescType targetType = typeNull;
  std::vector<unsigned char> targetBytes;
  AEReturnID returnID = 0;
  AETransactionID transactionID = 0;
};

namespace {

constexpr AEDesc kNullDesc{typeNull, nullptr};

}  // namespace

extern "C" {

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
  if (!result) return paramErr;
  *result = kNullDesc;
  // Zero bytes with a null pointer is accepted and gives an empty descriptor.
  if (dataSize < 0 || (dataSize > 0 && !dataPtr)) return paramErr;
  // The unique_ptr frees the storage on every early return below, including when the copy throws
  // bad_alloc.
  auto storage = std::unique_ptr<OpaqueAEDataStorageType>(new (std::nothrow) OpaqueAEDataStorageType);
  if (!storage) return memFullErr;
  try {
    const auto* bytes = static_cast<const unsigned char*>(dataPtr);
    storage->bytes.assign(bytes, bytes + dataSize);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  *result = AEDesc{typeCode, storage.release()};
  return noErr;
}

OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result) {
  if (!result) return paramErr;
  *result = kNullDesc;
  if (!target) return paramErr;
  auto storage = std::unique_ptr<OpaqueAEDataStorageType>(new (std::nothrow) OpaqueAEDataStorageType);
  if (!storage) return memFullErr;
  storage->eventClass = theAEEventClass;
  storage->eventID = theAEEventID;
  storage->targetType = target->descriptorType;
  storage->returnID = returnID;
  storage->transactionID = transactionID;
  try {
    // A target without data leaves targetBytes empty, so AESend later answers
    // errAEUnknownAddressType for it.
    if (target->dataHandle) storage->targetBytes = target->dataHandle->bytes;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  *result = AEDesc{typeAppleEvent, storage.release()};
  return noErr;
}

OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode /*sendMode*/,
             AESendPriority /*sendPriority*/, SInt32 /*timeOutInTicks*/, AEIdleUPP /*idleProc*/,
             AEFilterUPP /*filterProc*/) {
  if (reply) *reply = kNullDesc;
  if (!theAppleEvent) return paramErr;
  if (theAppleEvent->descriptorType != typeAppleEvent || !theAppleEvent->dataHandle) return errAEWrongDataType;
  const OpaqueAEDataStorageType& event = *theAppleEvent->dataHandle;
  // Only a serial-number address of exactly sizeof(ProcessSerialNumber) bytes can be delivered.
  if (event.targetType != typeProcessSerialNumber || event.targetBytes.size() != sizeof(ProcessSerialNumber))
    return errAEUnknownAddressType;
  ProcessSerialNumber target{};
  // Copied out because the vector's bytes carry no alignment guarantee for the struct.
  std::memcpy(&target, event.targetBytes.data(), sizeof target);
  if (event.eventClass != kCoreEventClass || event.eventID != kAEQuitApplication) {
    // Say that nothing handles it, but not for a target that is not there.
    ProcessSerialNumber checked = target;
    pid_t pid = 0;
    // A gone or reserved target answers GetProcessPID's error, such as procNotFound, instead of
    // errAEEventNotHandled.
    if (const OSStatus error = GetProcessPID(&checked, &pid)) return static_cast<OSErr>(error);
    return errAEEventNotHandled;
  }
  return macos::process::sendSignal(&target, SIGTERM);
}

OSErr AEDisposeDesc(AEDesc* theAEDesc) {
  if (!theAEDesc) return paramErr;
  // Deleting a null handle does nothing, so disposing a null descriptor, or one disposed before,
  // succeeds.
  delete theAEDesc->dataHandle;
  *theAEDesc = kNullDesc;
  return noErr;
}

}  // extern "C"
