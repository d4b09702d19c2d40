// The framework's modal message box, behind a seam: the GUI installs a real
// dialog, tests install an observer.
#pragma once

#include <functional>

#include "runtime/string.h"

namespace qx {

using MessageBoxPresenter = std::function<void(const String& message)>;

// Shows the message and returns when the user has dismissed it.
void MsgBox(const String& message);

// Installs the presenter; returns the one it replaces. Without one, the message
// goes to standard error.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace qx
