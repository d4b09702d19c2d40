// Starting Qt on the user's display. Qt aborts the process when its platform
// plug-in cannot start; here that ends the run with exit status 1 instead.
// When the display itself cannot be reached (no server at DISPLAY, no
// compositor at WAYLAND_DISPLAY) one line names the display and how to run
// without a desktop; otherwise Qt's own lines say what is missing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QApplication>

namespace qx {

// What the choice of a Qt platform depends on.
struct DisplaySettings {
  std::vector<std::string> arguments;  // the command line, the program first
  std::string platformVariable;        // QT_QPA_PLATFORM
  std::string display;                 // DISPLAY
  std::string waylandDisplay;          // WAYLAND_DISPLAY

  // The arguments given and the process's environment.
  static DisplaySettings of(int argc, char** argv);
};

// The Qt platform the user chose: a "-platform name" argument, which wins, or
// QT_QPA_PLATFORM; empty when neither did.
std::string platformChosen(const DisplaySettings& settings);

// The Qt platform to start on; empty for Qt's own default. A user's choice
// stands. Otherwise, wherever an X display is named, X: the process layer
// sees, raises and hides X windows only, and on a Wayland session Qt would
// make the window a Wayland one. Wayland then stays the fallback for an X
// display that cannot be reached.
std::string platformToStartOn(const DisplaySettings& settings);

// Ends the process with one line on standard error and status 1 when neither
// the environment nor the arguments name a display or a Qt platform.
void requireDisplaySetting(int argc, char** argv, const std::string& programName);

// The Qt application on the display that the environment names, on the
// platform that platformToStartOn picks. When Qt
// cannot start, writes one line on standard error when the display cannot be
// reached, Qt's own lines otherwise, and ends the process with status 1 at
// once; it does not return then. Qt's own messages while it
// starts are held back and passed on only when the start succeeds.
std::unique_ptr<QApplication> startApplicationOnDisplay(int& argc, char** argv, const std::string& programName);

}  // namespace qx
