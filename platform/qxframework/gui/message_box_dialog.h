// The framework's message box as a real modal dialog.
#pragma once

#include "runtime/string.h"

namespace qx {

// Shows `message` in a modal QMessageBox over the active window and returns
// once the user has dismissed it.
void showMessageBoxDialog(const String& message);

// Makes MsgBox show the dialog above.
void installMessageBoxDialog();

}  // namespace qx
