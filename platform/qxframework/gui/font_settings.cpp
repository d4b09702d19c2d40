#include "gui/font_settings.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>

namespace qx {

namespace {

// Whether this desktop has a font family (by name or through its aliases),
// as Qt's font database answers. Each answer costs a fontconfig substitution,
// about a third of a millisecond, and a control asks again with every font
// property set; the answers are kept until the application's fonts change.
class InstalledFamilies : public QObject {
 public:
  static bool has(const QString& family) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return QFontDatabase::hasFamily(family);
    // Owned by the application object: gone with it.
    static QPointer<InstalledFamilies> answers;
    if (!answers) answers = new InstalledFamilies(application);
    auto known = answers->byFamily_.constFind(family);
    if (known == answers->byFamily_.constEnd())
      known = answers->byFamily_.insert(family, QFontDatabase::hasFamily(family));
    return *known;
  }

 private:
  explicit InstalledFamilies(QGuiApplication* application) : QObject(application) {
    connect(application, &QGuiApplication::fontDatabaseChanged, this, [this] { byFamily_.clear(); });
  }
  QHash<QString, bool> byFamily_;
};

}  // namespace

QFont FontSettings::qtFont() const {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QString family = QString::fromStdString(family_.utf8());
  if (!family.isEmpty() && family.compare(QLatin1String("System"), Qt::CaseInsensitive) != 0 &&
      InstalledFamilies::has(family)) {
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
