// `PopupArrow`: the framework's built-in arrow control, a small arrow drawn by
// the desktop style. Like a plug-in control, its `Facing` is registered with
// the plug-in host and reached through the plug-in entry table
// ("PopupArrow.Facing.Get" / ".Set").
#pragma once

#include <cstdint>

#include <QWidget>

#include "gui/control.h"
#include "runtime/delegate.h"

namespace qx {

class PopupArrow;

class PopupArrowWidget : public QWidget {
 public:
  explicit PopupArrowWidget(PopupArrow& owner) : owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PopupArrow& owner_;  // owns this widget
};

class PopupArrow : public RectControl {
 public:
  enum Event : std::int32_t { MouseDown = 15, MouseDrag, MouseUp };
  // "( PopupArrow, Int32, Int32 ) as Boolean": True asks for MouseDrag and
  // MouseUp of this press.
  using MouseDownHandler = Delegate<bool(PopupArrow&, std::int32_t, std::int32_t)>;
  using MouseHandler = Delegate<void(PopupArrow&, std::int32_t, std::int32_t)>;

  // Facing: 0 east (right), 1 west, 2 north, 3 south.
  enum Direction : std::int32_t { East = 0, West = 1, North = 2, South = 3 };

  PopupArrow();
  ~PopupArrow() override;
  static const ClassInfo& staticClass();

  // The value itself; the application reaches it through the entry table.
  std::int32_t facing() const noexcept { return facing_; }
  void setFacing(std::int32_t facing);

  void pressed(std::int32_t x, std::int32_t y);
  void dragged(std::int32_t x, std::int32_t y);
  void released(std::int32_t x, std::int32_t y);

 private:
  std::int32_t facing_ = East;
  bool tracking_ = false;
};

// Registers the arrow's member records with the plug-in host, once.
void registerPopupArrowRecords();

}  // namespace qx
