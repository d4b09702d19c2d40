// QuitProcess: the quit Apple event, sent without waiting for a reply.
#include "macos/apple_events.h"
#include "process_data.h"
#include "process_tables.h"

namespace zqv {

// Returns 0 without touching Lasterror when the serial number fails its guard, and -1 when no
// process is selected. Otherwise the status of the first failing step, or noErr, goes to Lasterror
// and is returned.
std::int32_t QXQuit(VELTobjectStruct* object) {
  ProcessData& data = *processData(object);
  if (!passesNilGuard(data.serialNumber)) return 0;
  if (data.state == Empty) {
    data.Lasterror = -1;
    return -1;
  }
  AEAddressDesc target{};
  AppleEvent event{};
  AppleEvent reply{};
  OSErr result = AECreateDesc(typeProcessSerialNumber, data.serialNumber, sizeof(ProcessSerialNumber), &target);
  if (result == noErr) {
    result = AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target, kAutoGenerateReturnID,
                                kAnyTransactionID, &event);
    if (result == noErr) {
      // With kAENoReply the send returns once the event is sent; it does not wait for the process
      // to quit.
      result = AESend(&event, &reply, kAENoReply | kAEAlwaysInteract, kAENormalPriority, kAEDefaultTimeout, nullptr,
                      nullptr);
      // Each descriptor is disposed only if it was created.
      AEDisposeDesc(&event);
    }
    AEDisposeDesc(&target);
  }
  data.Lasterror = widened(result);
  return data.Lasterror;
}

}  // namespace zqv
