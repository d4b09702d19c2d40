/*
 * MsgBox hands the message to the installed presenter, or writes it as UTF-8 with a newline to
 * standard error when none is set.
 */
#include "runtime/message_box.h"

#include <cstdio>
#include <utility>

namespace qx {

namespace {
MessageBoxPresenter& presenter() {
  // The presenter slot is heap-allocated once and never destroyed.
  static MessageBoxPresenter* p = new MessageBoxPresenter;
  return *p;
}
}  // namespace

void MsgBox(const String& message) {
  if (presenter()) {
    presenter()(message);
    return;
  }
  std::string text = message.utf8();
  std::fprintf(stderr, "%s\n", text.c_str());
}

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter p) {
  // Installing an empty function brings the standard-error fallback back.
  return std::exchange(presenter(), std::move(p));
}

}  // namespace qx
