// The font properties that TextArea and Label share: TextFont, TextSize with
// its TextUnit, Bold, Italic, Underline, applied to a widget's font.
#pragma once

#include <cstdint>

#include <QFont>
#include <QWidget>

#include "gui/property_support.h"
#include "runtime/class_info.h"
#include "runtime/string.h"

namespace qx {

class FontSettings {
 public:
  explicit FontSettings(QWidget* widget = nullptr) : widget_(widget) {}
  void attach(QWidget* widget) { widget_ = widget; apply(); }

  String TextFont() const { return family_; }
  void setTextFont(String family) { family_ = std::move(family); apply(); }
  float TextSize() const { return size_; }
  void setTextSize(float size) { size_ = size; apply(); }
  std::int32_t TextUnit() const { return unit_; }
  void setTextUnit(std::int32_t unit) { unit_ = unit; apply(); }
  bool Bold() const { return bold_; }
  void setBold(bool v) { bold_ = v; apply(); }
  bool Italic() const { return italic_; }
  void setItalic(bool v) { italic_ = v; apply(); }
  bool Underline() const { return underline_; }
  void setUnderline(bool v) { underline_ = v; apply(); }

  // The Qt font these settings give ("System" and families this desktop lacks
  // fall back to its sans-serif font).
  QFont qtFont() const;

 private:
  void apply();
  QWidget* widget_;  // the control's own widget
  String family_;
  float size_ = 0;
  std::int32_t unit_ = 0;
  bool bold_ = false, italic_ = false, underline_ = false;
};

namespace detail {
template <class Owner, class V>
PropertyInfo fontProperty(std::string name, V (FontSettings::*get)() const, void (FontSettings::*set)(V)) {
  PropertyInfo info;
  info.type = declaredTypeOf<V>();
  info.get = [get, name](Object& o) -> PropertyValue { return (propertyOwner<Owner>(o, name).font().*get)(); };
  info.set = [set, name](Object& o, const PropertyValue& v) {
    (propertyOwner<Owner>(o, name).font().*set)(propertyValueAs<V>(v, name));
  };
  info.name = std::move(name);
  return info;
}
}  // namespace detail

// Adds TextFont, TextSize, TextUnit, Bold, Italic and Underline to a class
// whose objects answer `font()` with their FontSettings.
template <class Owner>
void addFontProperties(ClassInfo& cls) {
  using F = FontSettings;
  cls.addProperty(detail::fontProperty<Owner>("TextFont", &F::TextFont, &F::setTextFont));
  cls.addProperty(detail::fontProperty<Owner>("TextSize", &F::TextSize, &F::setTextSize));
  cls.addProperty(detail::fontProperty<Owner>("TextUnit", &F::TextUnit, &F::setTextUnit));
  cls.addProperty(detail::fontProperty<Owner>("Bold", &F::Bold, &F::setBold));
  cls.addProperty(detail::fontProperty<Owner>("Italic", &F::Italic, &F::setItalic));
  cls.addProperty(detail::fontProperty<Owner>("Underline", &F::Underline, &F::setUnderline));
}

}  // namespace qx
