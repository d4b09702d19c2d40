// `Label`: a line (or lines) of plain text in its own colour and font.
#pragma once

#include <cstdint>

#include <QLabel>

#include "gui/control.h"
#include "gui/font_settings.h"

namespace qx {

class Label : public RectControl {
 public:
  Label();
  static const ClassInfo& staticClass();

  String Text() const { return text_; }
  void setText(String text);
  Color TextColor() const { return textColor_; }
  void setTextColor(Color color);
  // 0 default and 1 left, 2 centre, 3 right.
  std::int32_t TextAlign() const { return textAlign_; }
  void setTextAlign(std::int32_t align);
  bool Multiline() const { return multiline_; }
  void setMultiline(bool v);
  bool Selectable() const { return selectable_; }
  void setSelectable(bool v);
  bool Transparent() const { return transparent_; }
  void setTransparent(bool v);

  FontSettings& font() { return font_; }
  QLabel* label() const { return static_cast<QLabel*>(widget()); }

 private:
  String text_;
  Color textColor_{0};
  std::int32_t textAlign_ = 0;
  bool multiline_ = false, selectable_ = false, transparent_ = true;
  FontSettings font_;
};

}  // namespace qx
