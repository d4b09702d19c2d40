// The benchmarks' goals, each a ratio to the reference measured in the same
// run. The factors come from runs on a machine loaded by other builds, with
// headroom over what was seen there.
#pragma once

namespace quelba::bench {

// A whole drop (the check and the frame that shows it) against ICU's check of
// the same path: 50 to 75 times when set, 120 once under heavy load.
inline constexpr double kDropRatio = 150;

// The checker's check of a path against ICU's: 13 to 38 times when set.
inline constexpr double kCheckRatio = 60;

}  // namespace quelba::bench
