// Signals aimed through a pidfd at exactly the process a serial number names.
#pragma once

#include "macos/process_manager.h"

namespace macos::process {

// Checks the serial number through a pidfd and signals through that pidfd, so
// that a pid reused by a newer process is never signalled. procNotFound when
// the process has gone, afpAccessDenied when the caller may not signal it,
// unimpErr when the kernel has no pidfds.
OSErr sendSignal(const ProcessSerialNumber* psn, int signal);

}  // namespace macos::process
