/*
 * Implements Canvas, a control whose Qt widget sends each paint event back to the owning Canvas.
 * The Canvas wraps the painter in a Graphics object for the Paint event. Its class description is
 * built once and lists the events in the same order as the Event enum.
 */
#include "gui/canvas.h"

#include <QPainter>

#include "gui/graphics.h"

namespace qx {

void CanvasWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  owner_.paint(painter);
}

const ClassInfo& Canvas::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("Canvas", &RectControl::staticClass());
    c->factory = [] { return Ref<Object>(make<Canvas>()); };
    c->events = {"Paint", "GotFocus", "LostFocus", "MouseDown", "MouseDrag", "MouseUp", "EnableMenuItems",
                 "DoubleClick", "Activate", "Deactivate"};
    c->addProperty(accessorProperty("AcceptFocus", &Canvas::AcceptFocus, &Canvas::setAcceptFocus));
    for (const char* name : {"AcceptTabs", "DoubleBuffer", "EraseBackground"}) {
      // These three are plain stored values, with no accessor behind them.
      c->addProperty(storedProperty<Canvas>(name, PropertyType::Boolean));
    }
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

// Starts with no focus, in step with acceptFocus_ being false by default.
Canvas::Canvas() : RectControl(staticClass(), new CanvasWidget(*this)) {
  widget()->setFocusPolicy(Qt::NoFocus);
}

Canvas::~Canvas() { destroyWidget(); }

void Canvas::Refresh(bool) {
  // update() only queues a repaint, which arrives later through paintEvent.
  if (widget()) widget()->update();
}

void Canvas::setAcceptFocus(bool v) {
  acceptFocus_ = v;
  // When focus is accepted, TabStop chooses between StrongFocus (tab and click) and ClickFocus
  // (click only).
  if (widget()) widget()->setFocusPolicy(v ? (TabStop() ? Qt::StrongFocus : Qt::ClickFocus) : Qt::NoFocus);
}

void Canvas::paint(QPainter& painter) {
  if (!widget()) return;
  Ref<Graphics> g = make<Graphics>(painter, *widget());
  raiseEvent<PaintHandler>(Paint, *this, *g);
  // Detached after the handlers return, because the QPainter lives only for this paint event.
  g->detach();
}

}  // namespace qx
