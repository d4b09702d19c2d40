/*
 * Shows the runtime's message box as an application-modal Qt dialog with plain text and one OK
 * button, parented to the active window. installMessageBoxDialog makes this the presenter.
 */
#include "gui/message_box_dialog.h"

#include <QApplication>
#include <QMessageBox>

#include "gui/qt_text.h"
#include "runtime/message_box.h"

namespace qx {

void showMessageBoxDialog(const String& message) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  box.setText(toQString(message));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void installMessageBoxDialog() { setMessageBoxPresenter(&showMessageBoxDialog); }

}  // namespace qx
