/*
 * Label is a QLabel-backed control. Its class is registered under RectControl with a factory,
 * three mouse events, accessor properties, the shared font properties and two stored data
 * properties. Each setter stores its value and at once pushes it into the QLabel, so the getters
 * answer what was last set.
 */
#include "gui/label.h"

#include <QPalette>

#include "gui/qt_text.h"

namespace qx {

const ClassInfo& Label::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("Label", &RectControl::staticClass());
    c->factory = [] { return Ref<Object>(make<Label>()); };
    c->events = {"MouseDown", "MouseDrag", "MouseUp"};
    using L = Label;
    c->addProperty(accessorProperty("Text", &L::Text, &L::setText));
    c->addProperty(accessorProperty("TextColor", &L::TextColor, &L::setTextColor));
    c->addProperty(accessorProperty("TextAlign", &L::TextAlign, &L::setTextAlign));
    c->addProperty(accessorProperty("Multiline", &L::Multiline, &L::setMultiline));
    c->addProperty(accessorProperty("Selectable", &L::Selectable, &L::setSelectable));
    c->addProperty(accessorProperty("Transparent", &L::Transparent, &L::setTransparent));
    addFontProperties<L>(*c);
    c->addProperty(storedProperty<L>("DataSource", PropertyType::String));
    c->addProperty(storedProperty<L>("DataField", PropertyType::String));
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

Label::Label() : RectControl(staticClass(), new QLabel) {
  // Plain text, so markup in Text is shown literally.
  label()->setTextFormat(Qt::PlainText);
  label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label()->setFocusPolicy(Qt::NoFocus);
  // Attaching makes the font properties reach this widget and applies the current font right away.
  font_.attach(label());
}

void Label::setText(String text) {
  text_ = std::move(text);
  label()->setText(toQString(text_));
}

void Label::setTextColor(Color color) {
  textColor_ = color;
  QPalette palette = label()->palette();
  palette.setColor(QPalette::WindowText, toQColor(color));
  label()->setPalette(palette);
}

void Label::setTextAlign(std::int32_t align) {
  textAlign_ = align;
  // 2 gives centre and 3 gives right; any other value, including 0 and 1, gives left. Vertically
  // the text always sits at the top.
  Qt::Alignment horizontal = align == 2 ? Qt::AlignHCenter : align == 3 ? Qt::AlignRight : Qt::AlignLeft;
  label()->setAlignment(horizontal | Qt::AlignTop);
}

void Label::setMultiline(bool v) {
  multiline_ = v;
  label()->setWordWrap(v);
}

void Label::setSelectable(bool v) {
  selectable_ = v;
  label()->setTextInteractionFlags(v ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void Label::setTransparent(bool v) {
  transparent_ = v;
  // Transparent means the QLabel paints no background of its own.
  label()->setAutoFillBackground(!v);
}

}  // namespace qx
