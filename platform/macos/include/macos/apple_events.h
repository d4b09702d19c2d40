// The Apple Event Manager, done the Linux way: descriptors hold a private copy
// of their data, and the one event that Linux processes understand, the quit
// event ('aevt'/'quit'), is delivered as SIGTERM, the way Linux asks a process
// to quit. It is aimed as KillProcess aims its signal, after the target's
// serial number has been checked (see process_manager.h), so it never reaches
// a newer process that reuses a pid.
//
// AESend answers:
//   noErr                  the quit event was delivered (whether the process then
//                          quits is its own business; no reply is awaited)
//   errAEEventNotHandled   any other event class or id
//   errAEUnknownAddressType a target that is not a 'psn ' descriptor of 8 bytes
//   errAEWrongDataType     the event is not an Apple event descriptor
//   procNotFound, afpAccessDenied as for KillProcess
//   paramErr               a null event
// The reply descriptor, when given, is set to the null descriptor: no event
// ever sends a reply here, so the caller has nothing to dispose of.
#pragma once

#include "macos/mac_types.h"
#include "macos/process_manager.h"

extern "C" {

using Size = long;
using DescType = FourCharCode;
using AEEventClass = FourCharCode;
using AEEventID = FourCharCode;
using AEReturnID = SInt16;
using AETransactionID = SInt32;
using AESendMode = SInt32;
using AESendPriority = SInt16;

// Opaque: owned by the descriptor, released by AEDisposeDesc.
struct OpaqueAEDataStorageType;
using AEDataStorage = OpaqueAEDataStorageType*;

struct AEDesc {
  DescType descriptorType;
  AEDataStorage dataHandle;
};
using AEAddressDesc = AEDesc;
using AppleEvent = AEDesc;

using AEIdleUPP = Boolean (*)(void* event, SInt32* sleepTime, void* mouseRgn);
using AEFilterUPP = Boolean (*)(void* event, SInt32 returnID, SInt32 transactionID, const AEAddressDesc* sender);

inline constexpr DescType typeNull = 0x6E756C6C;                 // 'null'
inline constexpr DescType typeAppleEvent = 0x61657674;           // 'aevt'
inline constexpr DescType typeProcessSerialNumber = 0x70736E20;  // 'psn '
inline constexpr AEEventClass kCoreEventClass = 0x61657674;      // 'aevt'
inline constexpr AEEventID kAEQuitApplication = 0x71756974;      // 'quit'

inline constexpr AEReturnID kAutoGenerateReturnID = -1;
inline constexpr AETransactionID kAnyTransactionID = 0;
inline constexpr AESendMode kAENoReply = 0x00000001;
inline constexpr AESendMode kAEQueueReply = 0x00000002;
inline constexpr AESendMode kAEWaitReply = 0x00000003;
inline constexpr AESendMode kAENeverInteract = 0x00000010;
inline constexpr AESendMode kAECanInteract = 0x00000020;
inline constexpr AESendMode kAEAlwaysInteract = 0x00000030;
inline constexpr AESendPriority kAENormalPriority = 0;
inline constexpr SInt32 kAEDefaultTimeout = -1;

inline constexpr OSErr errAEWrongDataType = -1703;
inline constexpr OSErr errAEEventNotHandled = -1708;
inline constexpr OSErr errAEUnknownAddressType = -1716;

// A descriptor of typeCode holding a copy of dataSize bytes (none when 0).
// paramErr for a null result, a negative size, or data missing for a size.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
// An Apple event addressed to a copy of *target. paramErr for a null target or result.
OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result);
// See above. The send mode, priority, timeout and the two procedures are
// accepted for their form: delivery is immediate and nothing waits.
OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode, AESendPriority sendPriority,
             SInt32 timeOutInTicks, AEIdleUPP idleProc, AEFilterUPP filterProc);
// Frees the descriptor's data and leaves it the null descriptor. Disposing of a
// null descriptor does nothing.
OSErr AEDisposeDesc(AEDesc* theAEDesc);

}  // extern "C"
