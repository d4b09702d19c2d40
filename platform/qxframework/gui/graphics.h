// `Graphics`: what a Paint event draws on. It is only good during that event;
// afterwards its drawing calls do nothing.
#pragma once

#include <cstdint>

#include <QStyle>

#include "runtime/class_info.h"
#include "runtime/object.h"

class QPainter;
class QWidget;

namespace qx {

class Graphics : public Object {
 public:
  Graphics(QPainter& painter, QWidget& widget);
  static const ClassInfo& staticClass();

  // The desktop's information and critical (stop) icons, 32 x 32, with their
  // top-left corner at (x, y).
  void DrawNoteIcon(std::int32_t x, std::int32_t y);
  void DrawStopIcon(std::int32_t x, std::int32_t y);

  // Called when the Paint event is over.
  void detach() noexcept { painter_ = nullptr; widget_ = nullptr; }

 private:
  void drawStandardIcon(QStyle::StandardPixmap which, std::int32_t x, std::int32_t y);
  // Borrowed for the duration of one paint event.
  QPainter* painter_;
  QWidget* widget_;
};

}  // namespace qx
