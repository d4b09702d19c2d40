// Starting Qt on the user's display. Qt aborts the process when its platform
// plug-in cannot start; here that ends the run with exit status 1 instead.
// When the display itself cannot be reached (no server at DISPLAY, no
// compositor at WAYLAND_DISPLAY) one line names the display and how to run
// without a desktop; otherwise Qt's own lines say what is missing.
#pragma once

#include <memory>
#include <string>

#include <QApplication>

namespace qx {

// Ends the process with one line on standard error and status 1 when neither
// the environment nor the arguments name a display or a Qt platform.
void requireDisplaySetting(int argc, char** argv, const std::string& programName);

// The Qt application on the display that the environment names. When Qt
// cannot start, writes one line on standard error when the display cannot be
// reached, Qt's own lines otherwise, and ends the process with status 1 at
// once; it does not return then. Qt's own messages while it
// starts are held back and passed on only when the start succeeds.
std::unique_ptr<QApplication> startApplicationOnDisplay(int& argc, char** argv, const std::string& programName);

}  // namespace qx
