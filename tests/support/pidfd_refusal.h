// A sandbox that refuses pidfds, as container profiles written before the
// pidfd calls existed do for every call they do not know.
#pragma once

#include <cerrno>
#include <string>

namespace quelba::test {

// Puts the calling process, and every process it starts from now on, under a
// seccomp filter that answers `error` (EPERM by default) to pidfd_open,
// pidfd_send_signal and pidfd_getfd and allows everything else. It cannot be lifted again, so it is
// for a process of the test's own that runs the checks and then exits. Answers
// what went wrong, or an empty text once the filter is in place and refuses
// pidfd_open.
std::string refusePidfds(int error = EPERM);

}  // namespace quelba::test
