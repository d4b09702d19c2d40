// Starting Qt on the user's display. Qt aborts the process when its platform
// plug-in cannot start (no server at DISPLAY, no compositor at
// WAYLAND_DISPLAY); here that ends the run with one line that names the
// display and how to run without a desktop, and exit status 1.
#pragma once

#include <memory>
#include <string>

#include <QApplication>

namespace qx {

// Ends the process with one line on standard error and status 1 when neither
// the environment nor the arguments name a display or a Qt platform.
void requireDisplaySetting(int argc, char** argv, const std::string& programName);

// The Qt application on the display that the environment names. When it
// cannot be reached, writes one line on standard error and ends the process
// with status 1 at once; it does not return then. Qt's own messages while it
// starts are held back and passed on only when the start succeeds.
std::unique_ptr<QApplication> startApplicationOnDisplay(int& argc, char** argv, const std::string& programName);

}  // namespace qx
