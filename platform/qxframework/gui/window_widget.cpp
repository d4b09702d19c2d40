#include "gui/window_widget.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QResizeEvent>

#include "gui/window.h"

namespace qx {

void WindowContents::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  owner_.contentsResized(event->size().width(), event->size().height());
}

WindowWidget::WindowWidget(Window& owner) : owner_(owner), contents_(new WindowContents(owner, this)) {
  setCentralWidget(contents_);
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  // The framework window decides: it raises Close and hides this widget.
  event->ignore();
  owner_.closeRequested();
}

bool WindowWidget::takesDrag(const QDropEvent& event) const {
  if (!owner_.acceptsDrops()) return false;
  // A drag that began in this window (its own selected text, say) is no drop
  // onto it: it would replace what the window shows with a piece of itself.
  for (const QObject* from = event.source(); from; from = from->parent()) {
    if (from->isWidgetType()) return static_cast<const QWidget*>(from)->window() != this;
  }
  return true;
}

void WindowWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (takesDrag(*event)) event->acceptProposedAction();
  else event->ignore();
}

void WindowWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (takesDrag(*event)) event->acceptProposedAction();
  else event->ignore();
}

namespace {
std::int32_t dropActionNumber(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction: return 1;
    case Qt::MoveAction: return 2;
    case Qt::LinkAction: return 3;
    default: return 0;
  }
}
}  // namespace

void WindowWidget::dropEvent(QDropEvent* event) {
  if (!takesDrag(*event)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  owner_.dropped(event->mimeData(), dropActionNumber(event->dropAction()));
}

void WindowWidget::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) owner_.activated();
}

}  // namespace qx
