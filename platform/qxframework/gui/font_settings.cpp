#include "gui/font_settings.h"

#include <QFontDatabase>

namespace qx {

QFont FontSettings::qtFont() const {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QString family = QString::fromStdString(family_.utf8());
  if (!family.isEmpty() && family.compare(QLatin1String("System"), Qt::CaseInsensitive) != 0 &&
      QFontDatabase::hasFamily(family)) {
    font.setFamily(family);
  }
  if (size_ > 0) {
    // FontUnits: 0 default and 2 points, 1 pixels, 3 inches, 4 millimetres.
    switch (unit_) {
      case 1: font.setPixelSize(static_cast<int>(size_ + 0.5f)); break;
      case 3: font.setPointSizeF(static_cast<double>(size_) * 72.0); break;
      case 4: font.setPointSizeF(static_cast<double>(size_) * 72.0 / 25.4); break;
      default: font.setPointSizeF(static_cast<double>(size_)); break;
    }
  }
  font.setBold(bold_);
  font.setItalic(italic_);
  font.setUnderline(underline_);
  return font;
}

void FontSettings::apply() {
  if (widget_) widget_->setFont(qtFont());
}

}  // namespace qx
