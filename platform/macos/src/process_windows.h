// What the Process Manager asks of the X server about one process.
#pragma once

#include <sys/types.h>

namespace macos::process {

// Whether the process has a top-level X window; false without a display.
bool hasWindows(pid_t pid);

}  // namespace macos::process
