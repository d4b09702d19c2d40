// `Canvas`: a control the application paints itself in its Paint event.
#pragma once

#include <QWidget>

#include "gui/control.h"
#include "runtime/delegate.h"

namespace qx {

class Canvas;
class Graphics;

class CanvasWidget : public QWidget {
 public:
  explicit CanvasWidget(Canvas& owner) : owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Canvas& owner_;  // owns this widget
};

class Canvas : public RectControl {
 public:
  // Event numbers: the inherited fifteen, then the canvas's own.
  enum Event : std::int32_t {
    Paint = 15, GotFocus, LostFocus, MouseDown, MouseDrag, MouseUp, EnableMenuItems, DoubleClick,
    Activate, Deactivate
  };
  // The handler type of Paint: "( Canvas, Graphics )".
  using PaintHandler = Delegate<void(Canvas&, Graphics&)>;

  Canvas();
  ~Canvas() override;
  static const ClassInfo& staticClass();

  // Repaints the canvas.
  void Refresh(bool eraseBackground = true);

  bool AcceptFocus() const { return acceptFocus_; }
  void setAcceptFocus(bool v);

  void paint(QPainter& painter);

 private:
  bool acceptFocus_ = false;
};

}  // namespace qx
