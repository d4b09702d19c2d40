// Crossing between framework values and Qt's: strings through UTF-16 (invalid
// bytes read as U+FFFD, never dropped), colours as 0xRRGGBB.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include "runtime/class_info.h"
#include "runtime/string.h"

namespace qx {

inline QString toQString(const String& s) {
  std::u16string text = s.utf16();
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Tagged UTF-8, so that Len and Mid count characters, not UTF-16 units.
inline String fromQString(const QString& s) {
  QByteArray utf8 = s.toUtf8();
  return String(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

inline QColor toQColor(Color c) { return QColor::fromRgb((c.rgb >> 16) & 0xFF, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF); }

inline Color fromQColor(const QColor& c) {
  return Color{(static_cast<std::uint32_t>(c.red()) << 16) | (static_cast<std::uint32_t>(c.green()) << 8) |
               static_cast<std::uint32_t>(c.blue())};
}

}  // namespace qx
