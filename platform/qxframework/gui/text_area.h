// `TextArea`: a styled, multi-line text control on QTextEdit. It holds the
// text exactly as given; selection offsets and lengths count UTF-16 code units
// of it and read back as they were set; with HideSelection the selection shows
// only while the control has the focus. A read-only area shows line ends,
// controls, format characters and the characters that a layout hides or that
// turn text around as visible stand-ins, one for each, of as many UTF-16
// units, left to right in the stored order, so that every offset names the
// same character on screen; copying gives the characters themselves. An
// editable area shows and copies its characters as they are, as an editor
// does.
#pragma once

#include <cstdint>

#include <QTextCursor>
#include <QTextEdit>

#include "gui/control.h"
#include "gui/font_settings.h"

namespace qx {

class TextArea;

// The QTextEdit behind a TextArea; tells its control about focus changes and
// keeps a read-only area's selection from being dragged away.
class TextAreaWidget : public QTextEdit {
 public:
  explicit TextAreaWidget(TextArea& owner) : owner_(owner) {}

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TextArea& owner_;  // owns this widget
};

class TextArea : public RectControl {
 public:
  TextArea();
  ~TextArea() override;
  static const ClassInfo& staticClass();

  // Setting the text drops every colour and style of the old text.
  String Text() const { return text_; }
  void setText(String text);

  std::int32_t SelStart() const { return selStart_; }
  void setSelStart(std::int32_t start);
  std::int32_t SelLength() const { return selLength_; }
  void setSelLength(std::int32_t length);
  // Colours the selected text.
  Color SelTextColor() const { return selTextColor_; }
  void setSelTextColor(Color color);

  Color TextColor() const { return textColor_; }
  void setTextColor(Color color);
  Color BackColor() const { return backColor_; }
  void setBackColor(Color color);
  bool HideSelection() const { return hideSelection_; }
  void setHideSelection(bool v);
  bool ReadOnly() const { return readOnly_; }
  void setReadOnly(bool v);
  bool Border() const { return border_; }
  void setBorder(bool v);
  bool Multiline() const { return multiline_; }
  void setMultiline(bool v);
  bool ScrollbarHorizontal() const { return scrollH_; }
  void setScrollbarHorizontal(bool v);
  bool ScrollbarVertical() const { return scrollV_; }
  void setScrollbarVertical(bool v);
  bool AcceptTabs() const { return acceptTabs_; }
  void setAcceptTabs(bool v);
  std::int32_t Alignment() const { return alignment_; }
  void setAlignment(std::int32_t v);

  FontSettings& font() { return font_; }

  void SetFocus();

  TextAreaWidget* textEdit() const { return static_cast<TextAreaWidget*>(widget()); }
  void focusChanged(bool focused);

 private:
  void showText();
  void showSelection();
  void selectionChangedByUser();
  void endColouring();
  std::int32_t textLength() const;

  String text_;
  std::int32_t selStart_ = 0, selLength_ = 0;
  Color selTextColor_{0}, textColor_{0}, backColor_{0xFFFFFF};
  bool hideSelection_ = true, readOnly_ = false, border_ = true, multiline_ = true;
  bool scrollH_ = false, scrollV_ = true, acceptTabs_ = false;
  bool focused_ = false;  // the selection is in view
  bool syncing_ = false;  // the widget's cursor is being set from the held selection
  std::int32_t alignment_ = 0;
  FontSettings font_;
  // Colouring runs inside one edit block until the event loop turns, so that
  // many single-character colourings lay the text out once.
  QTextCursor colourCursor_;
  bool colouring_ = false;
  bool selectionPending_ = false;  // a selection to show once the colouring ends
};

}  // namespace qx
