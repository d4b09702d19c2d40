/*
 * Draws the desktop style's standard icons through the painter and widget of one paint event.
 * After detach clears both pointers, each drawing call returns without drawing.
 */
#include "gui/graphics.h"

#include <QIcon>
#include <QPainter>
#include <QWidget>

namespace qx {

const ClassInfo& Graphics::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("Graphics");
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

Graphics::Graphics(QPainter& painter, QWidget& widget) : Object(staticClass()), painter_(&painter), widget_(&widget) {}

void Graphics::DrawNoteIcon(std::int32_t x, std::int32_t y) {
  drawStandardIcon(QStyle::SP_MessageBoxInformation, x, y);
}

void Graphics::DrawStopIcon(std::int32_t x, std::int32_t y) {
  drawStandardIcon(QStyle::SP_MessageBoxCritical, x, y);
}

void Graphics::drawStandardIcon(QStyle::StandardPixmap which, std::int32_t x, std::int32_t y) {
  if (!painter_ || !widget_) return;
  QIcon icon = widget_->style()->standardIcon(which, nullptr, widget_);
  // QIcon::paint scales the icon into the fixed 32 x 32 square at (x, y).
  icon.paint(painter_, QRect(x, y, 32, 32));
}

}  // namespace qx
