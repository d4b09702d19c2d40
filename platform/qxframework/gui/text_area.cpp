#include "gui/text_area.h"

#include <algorithm>

#include <QFocusEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

#include <unicode/uchar.h>

#include "gui/qt_text.h"

namespace qx {

namespace {

// A read-only area shows its text as stored, one visible character for each
// character of the text, of as many UTF-16 units, so that an offset in the
// text is the same offset on screen and what the text holds is what the
// reader sees.
//
// A text document would not keep one position per unit for some characters:
// it turns CR, LF, CR LF (two units into one), U+2029, U+FDD0 and U+FDD1 into
// block separators, lays U+FFFC out as an inline object, and breaks lines at
// VT, FF, NEL and U+2028. Others it lays out as nothing, or they turn the text
// after them around (bidi embeddings, overrides, isolates and marks). Each of
// these, and every other C0 control and DEL, shows as a stand-in of one unit,
// a symbol that an installed font draws and that reorders nothing.
char32_t ownStandIn(char32_t c) {
  if (c < 0x20) return 0x2400 + c;  // ␀ to ␟: ␍ ␊ ␋ ␌ among them
  switch (c) {
    case 0x7F: return 0x2421;    // ␡
    case 0x85: return 0x2424;    // ␤ for NEL
    case 0x2028: return 0x21B5;  // ↵ for LINE SEPARATOR
    case 0x2029: return 0x00B6;  // ¶ for PARAGRAPH SEPARATOR
    case 0xFFFC: return 0x25A1;  // □ for OBJECT REPLACEMENT CHARACTER
    case 0xFDD0:
    case 0xFDD1: return 0xFFFD;  // noncharacters
    // Bidi controls, as arrows that point the way they turn the text:
    // embeddings dashed, overrides triple, isolates open-headed, marks harpoons,
    // the ends of embeddings and isolates pointing up.
    case 0x202A: return 0x21E2;  // ⇢ LEFT-TO-RIGHT EMBEDDING
    case 0x202B: return 0x21E0;  // ⇠ RIGHT-TO-LEFT EMBEDDING
    case 0x202C: return 0x21E1;  // ⇡ POP DIRECTIONAL FORMATTING
    case 0x202D: return 0x21DB;  // ⇛ LEFT-TO-RIGHT OVERRIDE
    case 0x202E: return 0x21DA;  // ⇚ RIGHT-TO-LEFT OVERRIDE
    case 0x2066: return 0x21FE;  // ⇾ LEFT-TO-RIGHT ISOLATE
    case 0x2067: return 0x21FD;  // ⇽ RIGHT-TO-LEFT ISOLATE
    case 0x2068: return 0x21FF;  // ⇿ FIRST STRONG ISOLATE
    case 0x2069: return 0x21E7;  // ⇧ POP DIRECTIONAL ISOLATE
    case 0x200E: return 0x21C0;  // ⇀ LEFT-TO-RIGHT MARK
    case 0x200F: return 0x21BC;  // ↼ RIGHT-TO-LEFT MARK
    case 0x061C: return 0x21BD;  // ↽ ARABIC LETTER MARK
    // Characters drawn as nothing.
    case 0x200B: return 0x2B1A;  // ⬚ ZERO WIDTH SPACE
    case 0x200C: return 0x2300;  // ⌀ ZERO WIDTH NON-JOINER
    case 0x200D: return 0x22C8;  // ⋈ ZERO WIDTH JOINER
    case 0x2060: return 0x2040;  // ⁀ WORD JOINER
    case 0x2061: return 0x21A6;  // ↦ FUNCTION APPLICATION
    case 0x2062: return 0x2A2F;  // ⨯ INVISIBLE TIMES
    case 0x2063: return 0x205D;  // ⁝ INVISIBLE SEPARATOR
    case 0x2064: return 0x2214;  // ∔ INVISIBLE PLUS
    case 0xFEFF: return 0x25CC;  // ◌ ZERO WIDTH NO-BREAK SPACE, the byte order mark
    case 0x180E: return 0x205E;  // ⁞ MONGOLIAN VOWEL SEPARATOR
    case 0x00AD: return 0x00AC;  // ¬ SOFT HYPHEN, as word processors show it
    default: return c;
  }
}

// Every other character that a layout may draw as nothing (Unicode's
// default-ignorable code points: variation selectors, tags, Hangul fillers,
// the combining grapheme joiner, ...) or that formats the text around it
// rather than shows (format characters) shows as a stand-in too, so that two
// names that differ only there look different. A character beyond the BMP
// shows as one symbol beyond the BMP, so that the cursor cannot stop, nor a
// selection end, between its two units.
char32_t standIn(char32_t c) {
  if (const char32_t own = ownStandIn(c); own != c) return own;
  if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) &&
      u_charType(static_cast<UChar32>(c)) != U_FORMAT_CHAR) {
    return c;
  }
  if (c <= 0xFFFF) return 0x2BD1;  // ⯑ UNCERTAINTY SIGN
  // Tags spell hidden text: each one a 🏷 LABEL.
  if (ublock_getCode(static_cast<UChar32>(c)) == UBLOCK_TAGS) return 0x1F3F7;
  return 0x1F7A0;  // 🞠 WHITE LOZENGE CONTAINING BLACK SMALL LOZENGE
}

QString shownText(const String& text) {
  QString shown = toQString(text);
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
      const char32_t c = QChar::surrogateToUcs4(shown[i], shown[i + 1]);
      const char32_t replacement = standIn(c);
      shown[i] = QChar(QChar::highSurrogate(replacement));
      shown[++i] = QChar(QChar::lowSurrogate(replacement));
    } else {
      shown[i] = QChar(static_cast<char16_t>(standIn(shown[i].unicode())));
    }
  }
  return shown;
}

}  // namespace

QMimeData* TextAreaWidget::createMimeDataFromSelection() const {
  // What is copied is the held text, not the stand-ins shown. An editable
  // area shows no stand-ins (the held text follows no typing): what it shows
  // is what it copies.
  if (!isReadOnly()) return QTextEdit::createMimeDataFromSelection();
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(toQString(owner_.Text()).mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()));
  return data;
}

void TextAreaWidget::mousePressEvent(QMouseEvent* event) {
  // A press inside the selection would start a drag of the selected text,
  // which could land anywhere, this very window among the places. What a
  // read-only area shows is for reading and copying: the press starts a new
  // selection there, as it does anywhere else in the text.
  if (isReadOnly() && event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
      cursor.clearSelection();
      // Where the press lands stays where it is.
      const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
      setTextCursor(cursor);
      horizontalScrollBar()->setValue(h);
      verticalScrollBar()->setValue(v);
    }
  }
  QTextEdit::mousePressEvent(event);
}

void TextAreaWidget::focusInEvent(QFocusEvent* event) {
  QTextEdit::focusInEvent(event);
  owner_.focusChanged(true);
}

void TextAreaWidget::focusOutEvent(QFocusEvent* event) {
  QTextEdit::focusOutEvent(event);
  // Losing the focus with the whole window keeps the selection in view; only
  // the focus moving elsewhere in the window hides it.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
    owner_.focusChanged(false);
  }
}

const ClassInfo& TextArea::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("TextArea", &RectControl::staticClass());
    c->factory = [] { return Ref<Object>(make<TextArea>()); };
    c->events = {"GotFocus", "LostFocus", "TextChange", "SelChange", "KeyDown", "MouseDown", "MouseDrag",
                 "MouseUp", "EnableMenuItems"};
    using T = TextArea;
    c->addProperty(accessorProperty("Text", &T::Text, &T::setText));
    c->addProperty(accessorProperty("SelStart", &T::SelStart, &T::setSelStart));
    c->addProperty(accessorProperty("SelLength", &T::SelLength, &T::setSelLength));
    c->addProperty(accessorProperty("SelTextColor", &T::SelTextColor, &T::setSelTextColor));
    c->addProperty(accessorProperty("TextColor", &T::TextColor, &T::setTextColor));
    c->addProperty(accessorProperty("BackColor", &T::BackColor, &T::setBackColor));
    c->addProperty(accessorProperty("HideSelection", &T::HideSelection, &T::setHideSelection));
    c->addProperty(accessorProperty("ReadOnly", &T::ReadOnly, &T::setReadOnly));
    c->addProperty(accessorProperty("Border", &T::Border, &T::setBorder));
    c->addProperty(accessorProperty("Multiline", &T::Multiline, &T::setMultiline));
    c->addProperty(accessorProperty("ScrollbarHorizontal", &T::ScrollbarHorizontal, &T::setScrollbarHorizontal));
    c->addProperty(accessorProperty("ScrollbarVertical", &T::ScrollbarVertical, &T::setScrollbarVertical));
    c->addProperty(accessorProperty("AcceptTabs", &T::AcceptTabs, &T::setAcceptTabs));
    c->addProperty(accessorProperty("Alignment", &T::Alignment, &T::setAlignment));
    addFontProperties<T>(*c);
    for (const char* name : {"Format", "Mask", "DataSource", "DataField"}) {
      c->addProperty(storedProperty<T>(name, PropertyType::String));
    }
    c->addProperty(storedProperty<T>("Styled", PropertyType::Boolean));
    c->addProperty(storedProperty<T>("AutomaticallyCheckSpelling", PropertyType::Boolean));
    c->addProperty(storedProperty<T>("LimitText", PropertyType::Int32));
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

TextArea::TextArea() : RectControl(staticClass(), new TextAreaWidget(*this)) {
  TextAreaWidget* edit = textEdit();
  edit->document()->setUndoRedoEnabled(false);
  edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Drops go to the window, whatever lies under the pointer.
  edit->setAcceptDrops(false);
  edit->viewport()->setAcceptDrops(false);
  QObject::connect(edit, &QTextEdit::selectionChanged, edit, [this] { selectionChangedByUser(); });
  QObject::connect(edit, &QTextEdit::cursorPositionChanged, edit, [this] { selectionChangedByUser(); });
  font_.attach(edit);
  setBorder(border_);
  setHideSelection(hideSelection_);
}

TextArea::~TextArea() {
  // The widget reports to this control: it goes while the control is whole.
  endColouring();
  destroyWidget();
}

void TextArea::SetFocus() {
  if (TextAreaWidget* edit = textEdit()) {
    edit->setFocus(Qt::OtherFocusReason);
    focusChanged(true);
  }
}

void TextArea::focusChanged(bool focused) {
  focused_ = focused;
  showSelection();
}

std::int32_t TextArea::textLength() const {
  TextAreaWidget* edit = textEdit();
  return edit ? static_cast<std::int32_t>(edit->document()->characterCount() - 1) : 0;
}

void TextArea::setText(String text) {
  endColouring();
  text_ = std::move(text);
  selStart_ = 0;
  selLength_ = 0;
  showText();
}

void TextArea::showText() {
  TextAreaWidget* edit = textEdit();
  if (!edit) return;
  syncing_ = true;
  edit->setPlainText(readOnly_ ? shownText(text_) : toQString(text_));
  // setPlainText keeps the format of the old cursor position for the new
  // text; start from a plain one, so no colour of the old text survives.
  QTextCursor all(edit->document());
  all.select(QTextCursor::Document);
  all.setCharFormat(QTextCharFormat());
  // Modified from here on means typed.
  edit->document()->setModified(false);
  syncing_ = false;
  showSelection();
}

void TextArea::setSelStart(std::int32_t start) {
  selStart_ = std::clamp(start, 0, textLength());
  selLength_ = 0;
  showSelection();
}

void TextArea::setSelLength(std::int32_t length) {
  selLength_ = std::clamp(length, 0, textLength() - selStart_);
  showSelection();
}

void TextArea::setSelTextColor(Color color) {
  selTextColor_ = color;
  TextAreaWidget* edit = textEdit();
  if (!edit || selLength_ == 0) return;
  if (!colouring_) {
    colourCursor_ = QTextCursor(edit->document());
    colourCursor_.beginEditBlock();
    colouring_ = true;
    // Nothing is painted from a text half coloured and not laid out.
    edit->viewport()->setUpdatesEnabled(false);
    QMetaObject::invokeMethod(edit, [this] { endColouring(); }, Qt::QueuedConnection);
  }
  // Every change of format drops the layout of its block and walks all the
  // block's laid-out lines, so that colouring each character of one long line
  // one by one would cost the square of its length. The colouring lays the
  // block out again when it ends: its old lines can go now, once.
  const QTextBlock last = edit->document()->findBlock(selStart_ + selLength_);
  for (QTextBlock block = edit->document()->findBlock(selStart_); block.isValid(); block = block.next()) {
    if (block.layout()->lineCount() > 0) block.layout()->clearLayout();
    if (block == last) break;
  }
  colourCursor_.setPosition(selStart_);
  colourCursor_.setPosition(selStart_ + selLength_, QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setForeground(toQColor(color));
  const bool typed = edit->document()->isModified();
  colourCursor_.mergeCharFormat(format);
  edit->document()->setModified(typed);
}

void TextArea::endColouring() {
  if (!colouring_) return;
  colouring_ = false;
  colourCursor_.endEditBlock();
  colourCursor_ = QTextCursor();
  if (TextAreaWidget* edit = textEdit()) edit->viewport()->setUpdatesEnabled(true);
  if (selectionPending_) {
    selectionPending_ = false;
    showSelection();
  }
}

void TextArea::showSelection() {
  TextAreaWidget* edit = textEdit();
  if (!edit) return;
  QTextCursor cursor = edit->textCursor();
  if (!focused_ && hideSelection_) {
    // Hidden: the held selection waits for the focus. Moving the widget's
    // cursor would lay the text out for nothing, once per call.
    if (cursor.hasSelection()) {
      cursor.clearSelection();
      syncing_ = true;
      edit->setTextCursor(cursor);
      syncing_ = false;
    }
    return;
  }
  if (cursor.anchor() == selStart_ && cursor.position() == selStart_ + selLength_) return;
  if (colouring_) {
    // While many characters are coloured, showing each selection would lay
    // the text out and scroll to it every time; the last one is shown when
    // the colouring ends.
    selectionPending_ = true;
    return;
  }
  cursor.setPosition(selStart_);
  cursor.setPosition(selStart_ + selLength_, QTextCursor::KeepAnchor);
  syncing_ = true;
  edit->setTextCursor(cursor);
  syncing_ = false;
}

void TextArea::selectionChangedByUser() {
  TextAreaWidget* edit = textEdit();
  if (syncing_ || !edit || !focused_) return;
  QTextCursor cursor = edit->textCursor();
  selStart_ = static_cast<std::int32_t>(cursor.selectionStart());
  selLength_ = static_cast<std::int32_t>(cursor.selectionEnd() - cursor.selectionStart());
}

void TextArea::setTextColor(Color color) {
  textColor_ = color;
  if (!widget()) return;
  QPalette palette = widget()->palette();
  palette.setColor(QPalette::Text, toQColor(color));
  widget()->setPalette(palette);
}

void TextArea::setBackColor(Color color) {
  backColor_ = color;
  if (!widget()) return;
  QPalette palette = widget()->palette();
  palette.setColor(QPalette::Base, toQColor(color));
  widget()->setPalette(palette);
}

void TextArea::setHideSelection(bool v) {
  hideSelection_ = v;
  showSelection();
}

void TextArea::setReadOnly(bool v) {
  const bool changed = v != readOnly_;
  readOnly_ = v;
  TextAreaWidget* edit = textEdit();
  if (!edit) return;
  edit->setReadOnly(v);
  if (v) edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // A read-only area shows its text as stored, left to right: a path that
  // begins with a right-to-left letter is still read from its start. An
  // editable one follows its text, as editors do.
  QTextOption option = edit->document()->defaultTextOption();
  option.setTextDirection(v ? Qt::LeftToRight : Qt::LayoutDirectionAuto);
  edit->document()->setDefaultTextOption(option);
  // The held text shows with or without stand-ins now; what was typed stays.
  if (changed && !edit->document()->isModified()) {
    endColouring();
    showText();
  }
}

void TextArea::setBorder(bool v) {
  border_ = v;
  if (TextAreaWidget* edit = textEdit()) edit->setFrameShape(v ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TextArea::setMultiline(bool v) {
  multiline_ = v;
  if (TextAreaWidget* edit = textEdit()) edit->setLineWrapMode(v ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TextArea::setScrollbarHorizontal(bool v) {
  scrollH_ = v;
  if (TextAreaWidget* edit = textEdit()) edit->setHorizontalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TextArea::setScrollbarVertical(bool v) {
  scrollV_ = v;
  if (TextAreaWidget* edit = textEdit()) edit->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TextArea::setAcceptTabs(bool v) {
  acceptTabs_ = v;
  if (TextAreaWidget* edit = textEdit()) edit->setTabChangesFocus(!v);
}

void TextArea::setAlignment(std::int32_t v) {
  alignment_ = v;
  TextAreaWidget* edit = textEdit();
  if (!edit) return;
  // 0 default and 1 left, 2 centre, 3 right.
  Qt::Alignment a = v == 2 ? Qt::AlignHCenter : v == 3 ? Qt::AlignRight : Qt::AlignLeft;
  QTextOption option = edit->document()->defaultTextOption();
  option.setAlignment(a);
  edit->document()->setDefaultTextOption(option);
}

}  // namespace qx
