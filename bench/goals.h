// The benchmarks' goals, each a ratio to the reference measured in the same
// run. The factors come from runs on a machine loaded by other builds, with
// headroom over what was seen there.
#pragma once

namespace quelba::bench {

// A whole drop (the check and the frame that shows it) against ICU's check of
// the same path: 49 to 81 times when set, 120 once under heavy load.
inline constexpr double kDropRatio = 150;

// The checker's check of a path against ICU's: 11 to 38 times when set.
inline constexpr double kCheckRatio = 60;

// A case of a 64 KB sample against the same case of 4 KB, each side against
// itself: 16 is linear, and 9 to 24 were seen when set (the two sizes are timed
// at different moments of a busy machine). Twice linear stays far below the
// 256 of a pass that grows with the square of the length.
inline constexpr double kSixteenfoldRatio = 32;

// A walk of the process list with 500 processes against the same walk with
// 10, time per entry: the walk is linear, so about 1; 3 leaves room for a
// busy machine.
inline constexpr double kManyProcessesWalkRatio = 3;

// A walk of the process list with an X display against the same walk without
// one, time per entry: every entry asks the X server (a round trip or two)
// for the windows as they are then.
inline constexpr double kDisplayWalkRatio = 2;

// The checker's start-up, from the process's start until its window is
// mapped, against the same window (menu bar, text area, icon, label, arrow,
// fonts) written straight in Qt and started the same way: the framework, the
// plug-ins and the start-up steps may cost nothing that shows. When set: 0.96
// to 1.16 times (median of ten runs 1.05, met in two) on a machine with a
// load average of 22 to 35 from other builds; an empty window took about
// half as long.
inline constexpr double kStartupRatio = 1.0;

}  // namespace quelba::bench
