// The sequence a caller goes through to send an Apple event to a process:
// address, event, send, dispose.
#pragma once

#include <functional>

#include "macos/apple_events.h"
#include "macos/process_manager.h"

// Sends the event without waiting for a reply; `onReply`, when given, sees the
// reply descriptor once AESend has run. Answers the first failing call's result.
inline OSErr sendEvent(const ProcessSerialNumber& psn, AEEventClass eventClass, AEEventID eventID,
                       const std::function<void(const AppleEvent&)>& onReply = {}) {
  AEAddressDesc target{};
  OSErr error = AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target);
  if (error) return error;
  AppleEvent event{};
  error = AECreateAppleEvent(eventClass, eventID, &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
  if (!error) {
    AppleEvent reply{};
    error = AESend(&event, &reply, kAENoReply | kAEAlwaysInteract, kAENormalPriority, kAEDefaultTimeout, nullptr,
                   nullptr);
    if (onReply) onReply(reply);
    AEDisposeDesc(&event);
  }
  AEDisposeDesc(&target);
  return error;
}
