// Signals aimed at exactly the process a serial number names.
#pragma once

#include "macos/process_manager.h"

namespace macos::process {

// Checks the serial number and signals the process that it was checked on:
// through the very pidfd of the check where there is one, so that a pid
// reused by a newer process is never signalled; else by kill(2) right after
// the start time has been checked again. procNotFound when the process has
// gone, afpAccessDenied when the caller may not signal it.
OSErr sendSignal(const ProcessSerialNumber* psn, int signal);

}  // namespace macos::process
