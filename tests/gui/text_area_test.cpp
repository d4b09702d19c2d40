// TextArea: selection in UTF-16 code units, colouring, HideSelection.
#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDrag>
#include <QFontMetrics>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "gui/text_area.h"
#include "gui_test_support.h"

namespace qx::test {
namespace {

class GuiTextAreaTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = makeCheckerLikeWindow();
    text_ = checkedCast<TextArea>(window_->_ControlByName("TextArea1"));
    ASSERT_TRUE(text_);
  }
  void TearDown() override {
    text_.reset();
    window_->Close();
    window_.reset();
    GuiTest::TearDown();
  }
  // The colour of the UTF-16 unit at `offset`, as the document holds it.
  QColor colourAt(int offset) const {
    QTextCursor c(text_->textEdit()->document());
    c.setPosition(offset);
    c.setPosition(offset + 1, QTextCursor::KeepAnchor);
    return c.charFormat().foreground().color();
  }
  bool colouredAt(int offset) const {
    QTextCursor c(text_->textEdit()->document());
    c.setPosition(offset + 1);
    return c.charFormat().hasProperty(QTextFormat::ForegroundBrush);
  }
  Ref<RecordingWindow> window_;
  Ref<TextArea> text_;
};

TEST_F(GuiTextAreaTest, SelectionCountsUtf16UnitsAndReadsBackAsHeld) {
  // "/a" U+1D400 "b" U+2126: the supplementary character takes two units.
  text_->setText(String("/a\xF0\x9D\x90\x80" "b\xE2\x84\xA6"));
  struct Case {
    std::int32_t start, length, readStart, readLength;
  };
  const Case cases[] = {
      {2, 2, 2, 2},    // the supplementary character
      {4, 1, 4, 1},    // the b after it
      {5, 1, 5, 1},    // a mark at the very end: start + length == UTF-16 length
      {0, 99, 0, 6},   // lengths stop at the end of the text
      {9, 1, 6, 0},    // starts too
      {-3, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.length));
    text_->setSelStart(c.start);
    text_->setSelLength(c.length);
    EXPECT_EQ(text_->SelStart(), c.readStart);
    EXPECT_EQ(text_->SelLength(), c.readLength);
  }
  EXPECT_EQ(text_->Text(), String("/a\xF0\x9D\x90\x80" "b\xE2\x84\xA6"));
  EXPECT_EQ(Len(text_->Text()), 5) << "Text counts characters, not UTF-16 units";
}

// Line ends and other characters that a text document would turn into block
// separators, objects or nothing: the text reads back as given, and every
// UTF-16 offset names the same character in the text, on screen, in the
// colouring and in the selection.
TEST_F(GuiTextAreaTest, EveryCharacterKeepsItsOwnOffset) {
  struct Case {
    const char* what;
    std::string piece;  // UTF-8, put between "x" and a mark
  } cases[] = {
      {"CR", "\r"},
      {"LF", "\n"},
      {"CR LF", "\r\n"},
      {"two CR LFs", "\r\n\r\n"},
      {"LF CR", "\n\r"},
      {"U+2028 LINE SEPARATOR", "\xE2\x80\xA8"},
      {"U+2029 PARAGRAPH SEPARATOR", "\xE2\x80\xA9"},
      {"NEL", "\xC2\x85"},
      {"VT", "\v"},
      {"FF", "\f"},
      {"U+FEFF", "\xEF\xBB\xBF"},
      {"U+FFFC OBJECT REPLACEMENT", "\xEF\xBF\xBC"},
      {"TAB, SOH, ESC, DEL", "\t\x01\x1B\x7F"},
      {"C1 controls", "\xC2\x80\xC2\x9F"},
      {"U+FDD0 and U+FDD1", "\xEF\xB7\x90\xEF\xB7\x91"},
      {"line ends around another mark", "\r\n\xEF\xBC\xA1\r\n"},
      {"bidi embeddings and overrides", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE"},
      {"bidi isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9"},
      {"bidi marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C"},
      {"zero-width characters",
       "\xE2\x80\x8B\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0\xE2\x81\xA1\xE2\x81\xA2\xE2\x81\xA3\xE2\x81\xA4"
       "\xE1\xA0\x8E"},
      {"soft hyphen", "\xC2\xAD"},
      {"Hebrew and Arabic letters", "\xD7\x90\xD7\x91 \xD8\xB9\xD8\xB1"},
  };
  text_->SetFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const String given = String(std::string("x") + c.piece + "\xEF\xBC\xA1y");  // ... Ａ y
    const std::u16string units = given.utf16();
    const int mark = static_cast<int>(units.size()) - 2;
    text_->setText(given);
    EXPECT_EQ(text_->Text().bytes(), given.bytes());
    EXPECT_EQ(text_->Text().encoding(), given.encoding());
    QTextDocument* document = text_->textEdit()->document();
    ASSERT_EQ(document->characterCount() - 1, static_cast<int>(units.size()));
    EXPECT_EQ(document->characterAt(mark), QChar(0xFF21));
    EXPECT_EQ(document->characterAt(mark + 1), QChar('y'));

    // The mark selected and coloured: exactly it.
    text_->setSelStart(mark);
    text_->setSelLength(1);
    text_->setSelTextColor(Color{0xFF0000});
    QApplication::processEvents();
    EXPECT_EQ(text_->textEdit()->textCursor().selectedText(), QString(QChar(0xFF21)));
    for (int i = 0; i < static_cast<int>(units.size()); ++i) EXPECT_EQ(colouredAt(i), i == mark) << i;

    // The characters between x and the mark, selected and copied: exactly them.
    text_->setSelStart(1);
    text_->setSelLength(mark - 1);
    text_->textEdit()->copy();
    const std::u16string piece = String(c.piece).utf16();  // not through a decoder, which drops a BOM
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString(reinterpret_cast<const QChar*>(piece.data()), static_cast<qsizetype>(piece.size())));

    // A selection made in the widget reads back in the same offsets.
    QTextCursor cursor(document);
    cursor.setPosition(mark);
    cursor.setPosition(static_cast<int>(units.size()), QTextCursor::KeepAnchor);
    text_->textEdit()->setTextCursor(cursor);
    EXPECT_EQ(text_->SelStart(), mark);
    EXPECT_EQ(text_->SelLength(), 2);
  }
}

// The characters that a layout draws as nothing or that reorder what follows
// them: each shows as a visible stand-in of its own, drawn by an installed
// font, that reorders nothing; right-to-left letters stay as they are.
TEST_F(GuiTextAreaTest, HiddenAndReorderingCharactersShowAsVisibleStandIns) {
  const char16_t hidden[] = {
      0x202A, 0x202B, 0x202C, 0x202D, 0x202E,                          // embeddings and overrides
      0x2066, 0x2067, 0x2068, 0x2069,                                  // isolates
      0x200E, 0x200F, 0x061C,                                          // marks
      0x200B, 0x200C, 0x200D, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064,  // zero width
      0xFEFF, 0x180E, 0x00AD,
      // Line ends and other controls, which have stand-ins of their own too.
      0x0000, 0x0009, 0x000A, 0x000D, 0x001F, 0x007F, 0x0085, 0x2028, 0x2029, 0xFFFC,
  };
  const QFontMetrics metrics(text_->textEdit()->font());
  QString seen;
  for (char16_t c : hidden) {
    SCOPED_TRACE(QString::number(c, 16).toStdString());
    text_->setText(String::fromUTF16(std::u16string{u'x', c, u'y'}));
    const QChar shown = text_->textEdit()->document()->characterAt(1);
    EXPECT_NE(shown, QChar(c));
    EXPECT_TRUE(shown.isPrint() && !shown.isSpace() && !shown.isMark()) << "visible and on its own";
    EXPECT_TRUE(shown.direction() == QChar::DirON || shown.direction() == QChar::DirL) << "reorders nothing";
    EXPECT_FALSE(seen.contains(shown)) << "each has its own";
    EXPECT_TRUE(metrics.inFontUcs4(shown.unicode())) << "an installed font draws it";
    seen += shown;
  }
  // Hebrew and Arabic letters are no stand-ins' business.
  const std::u16string letters = u"\u05D0\u05D1 \u0639\u0631";
  text_->setText(String::fromUTF16(letters));
  EXPECT_EQ(text_->textEdit()->toPlainText(),
            QString(reinterpret_cast<const QChar*>(letters.data()), static_cast<qsizetype>(letters.size())));
}

// Every character that Unicode calls default-ignorable, or a format
// character, is drawn as nothing or shapes the text around it: each shows as a
// visible stand-in of as many UTF-16 units, drawn by an installed font, that
// reorders nothing and that the cursor steps over whole.
TEST_F(GuiTextAreaTest, EveryIgnorableOrFormatCharacterShowsAsAVisibleStandIn) {
  std::u16string text;
  std::vector<std::pair<char32_t, int>> placed;  // each character and its offset
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (!u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && u_charType(c) != U_FORMAT_CHAR) continue;
    text += u'x';
    placed.emplace_back(static_cast<char32_t>(c), static_cast<int>(text.size()));
    const char32_t one = static_cast<char32_t>(c);
    text += QString::fromUcs4(&one, 1).toStdU16String();
  }
  ASSERT_GT(placed.size(), 4000u);
  text_->setText(String::fromUTF16(text));
  QTextDocument* document = text_->textEdit()->document();
  const QString shown = document->toRawText();
  ASSERT_EQ(shown.size(), static_cast<qsizetype>(text.size()));
  const QFontMetrics metrics(text_->textEdit()->font());
  QStringList unseen;
  for (const auto& [c, offset] : placed) {
    const int units = c > 0xFFFF ? 2 : 1;
    const char32_t standIn = units == 2 ? QChar::surrogateToUcs4(shown[offset], shown[offset + 1])
                                        : shown[offset].unicode();
    QTextCursor cursor(document);
    cursor.setPosition(offset);
    cursor.movePosition(QTextCursor::NextCharacter);
    const bool visible = standIn != c && (units == 1 || QChar::requiresSurrogates(standIn)) &&
                         QChar::isPrint(standIn) && !QChar::isSpace(standIn) && !QChar::isMark(standIn) &&
                         (QChar::direction(standIn) == QChar::DirON || QChar::direction(standIn) == QChar::DirL) &&
                         metrics.inFontUcs4(standIn) && cursor.position() == offset + units;
    if (!visible) unseen += QString::number(c, 16);
  }
  EXPECT_TRUE(unseen.isEmpty()) << unseen.size() << " not shown: " << unseen.join(' ').left(400).toStdString();
}

// The shown text reads left to right in its stored order, whatever it holds:
// no override or embedding turns what follows it around, and a path that
// begins with a right-to-left letter does not turn the whole line around.
TEST_F(GuiTextAreaTest, TheShownTextKeepsItsStoredOrderLeftToRight) {
  struct Case {
    const char* what;
    std::u16string text;
    int before, after;  // two positions whose order on screen must be their order in the text
  } cases[] = {
      {"an override", u"invoice\u202Efdp.exe", 9, 13},
      {"an embedding", u"a\u202B-bc", 2, 4},
      {"an isolate, a mark and a soft hyphen", u"report\u200B.pdf\u00AD\u2067\u200F.exe\u2069", 14, 16},
      {"a right-to-left letter first", u"\u05D0\u05D1\u05D2/abc", 1, 5},
      {"an Arabic letter mark first", u"\u061C/abc", 1, 3},
  };
  // Not even in a right-to-left user interface.
  text_->textEdit()->setLayoutDirection(Qt::RightToLeft);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    text_->setText(String::fromUTF16(c.text));
    QTextDocument* document = text_->textEdit()->document();
    const QTextBlock block = document->firstBlock();
    document->documentLayout()->blockBoundingRect(block);  // lays the block out
    EXPECT_EQ(block.textDirection(), Qt::LeftToRight);
    QTextLayout* layout = block.layout();
    ASSERT_GT(layout->lineCount(), 0);
    const QTextLine line = layout->lineForTextPosition(c.before);
    EXPECT_LT(line.cursorToX(c.before), layout->lineForTextPosition(c.after).cursorToX(c.after));
  }
}

// Stand-ins are for reading: an area that takes typing holds and copies the
// characters themselves, and made read-only it shows the stand-ins and still
// copies what it holds.
TEST_F(GuiTextAreaTest, AnEditableAreaCopiesItsOwnCharacters) {
  const std::u16string held = u"x\u202E\u200B\u00AD\t\uFEFF\u2067\u2764\uFE0F\U000E0041\u3164y";
  const QString real(reinterpret_cast<const QChar*>(held.data()), static_cast<qsizetype>(held.size()));
  text_->setReadOnly(false);
  text_->setText(String::fromUTF16(held));
  text_->SetFocus();
  text_->textEdit()->selectAll();
  text_->textEdit()->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), real);

  text_->setReadOnly(true);
  EXPECT_NE(text_->textEdit()->document()->characterAt(1), QChar(0x202E));
  EXPECT_EQ(text_->textEdit()->document()->characterCount() - 1, static_cast<int>(held.size()));
  text_->textEdit()->selectAll();
  text_->textEdit()->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), real);
}

// Pressing on the selection of a read-only area and moving on starts no drag
// of the selected text: it could land on this very window.
TEST_F(GuiTextAreaTest, AReadOnlyAreaLendsItsSelectionToNoDrag) {
  text_->setText(String("/home/user/\xEF\xBD\x86\xEF\xBD\x95\xEF\xBD\x8C\xEF\xBD\x8C.txt"));
  text_->SetFocus();
  text_->setSelStart(11);
  text_->setSelLength(2);
  QTextEdit* edit = text_->textEdit();
  QApplication::processEvents();
  QTextCursor at(edit->document());
  at.setPosition(12);
  const QPoint press = edit->cursorRect(at).center();  // inside the selection
  ASSERT_TRUE(edit->textCursor().hasSelection());
  QTest::mousePress(edit->viewport(), Qt::LeftButton, Qt::NoModifier, press);
  for (int dx = 10; dx <= 60; dx += 10) QTest::mouseMove(edit->viewport(), press + QPoint(dx, 0));
  // A drag, once started, is deleted later: it is still there.
  EXPECT_TRUE(edit->findChildren<QDrag*>().isEmpty()) << "a drag started";
  QTest::mouseRelease(edit->viewport(), Qt::LeftButton, Qt::NoModifier, press + QPoint(60, 0));
  EXPECT_EQ(text_->Text(), String("/home/user/\xEF\xBD\x86\xEF\xBD\x95\xEF\xBD\x8C\xEF\xBD\x8C.txt"));
}

TEST_F(GuiTextAreaTest, SelTextColorColoursTheSelectionAndNewTextDropsEveryColour) {
  text_->setText(String("/x\xF0\x9D\x90\x80y\xE2\x84\xA6"));
  for (auto [start, length] : {std::pair{2, 2}, std::pair{5, 1}}) {
    text_->setSelStart(start);
    text_->setSelLength(length);
    text_->setSelTextColor(Color{0xFF0000});
  }
  QApplication::processEvents();  // the colouring's edit block ends with the turn of the loop
  EXPECT_FALSE(colouredAt(0));
  EXPECT_FALSE(colouredAt(1));
  EXPECT_EQ(colourAt(2), QColor(255, 0, 0));
  EXPECT_EQ(colourAt(3), QColor(255, 0, 0));
  EXPECT_FALSE(colouredAt(4));
  EXPECT_EQ(colourAt(5), QColor(255, 0, 0));

  // Colour a character at the end, then set new text while it is still coloured.
  text_->setSelStart(5);
  text_->setSelLength(1);
  text_->setSelTextColor(Color{0xFF0000});
  text_->setText(String("/plain/path"));
  EXPECT_TRUE(text_->textEdit()->viewport()->updatesEnabled());
  for (int i = 0; i < 11; ++i) EXPECT_FALSE(colouredAt(i)) << i;
  EXPECT_EQ(text_->widget()->palette().color(QPalette::Text), QColor(0x7F, 0x7F, 0x7F));
}

// Colouring drops the old lines of a long line at once; when the colouring
// ends the line is laid out again, as it was.
TEST_F(GuiTextAreaTest, ColouringALongLineLaysItOutAgain) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "\xEF\xBC\xA1";
  text_->setText(String(text));
  QApplication::processEvents();
  QTextLayout* layout = text_->textEdit()->document()->firstBlock().layout();
  const int lines = layout->lineCount();
  ASSERT_GT(lines, 10);
  for (int i = 0; i < 2000; i += 2) {
    text_->setSelStart(i);
    text_->setSelLength(1);
    text_->setSelTextColor(Color{0xFF0000});
  }
  QApplication::processEvents();
  EXPECT_TRUE(text_->textEdit()->viewport()->updatesEnabled()) << "it paints again";
  EXPECT_EQ(layout->lineCount(), lines);
  EXPECT_GT(layout->lineAt(lines - 1).naturalTextWidth(), 0);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(colouredAt(i), i % 2 == 0) << i;
}

TEST_F(GuiTextAreaTest, HideSelectionShowsTheSelectionOnlyWithTheFocus) {
  window_->widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_->widget()));
  QWidget other(window_->contents());
  other.setFocusPolicy(Qt::StrongFocus);
  other.show();
  other.setFocus(Qt::TabFocusReason);
  QApplication::processEvents();

  text_->setText(String("/abc/def"));
  text_->setSelStart(5);
  text_->setSelLength(3);
  EXPECT_FALSE(text_->textEdit()->textCursor().hasSelection());
  text_->SetFocus();
  EXPECT_TRUE(text_->textEdit()->hasFocus());
  EXPECT_EQ(text_->textEdit()->textCursor().selectedText(), QString("def"));
  EXPECT_EQ(text_->SelStart(), 5);

  // The focus moving elsewhere in the window hides it again.
  other.setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_FALSE(text_->textEdit()->textCursor().hasSelection());
  EXPECT_EQ(text_->SelLength(), 3) << "hidden, not forgotten";

  text_->setHideSelection(false);
  EXPECT_TRUE(text_->textEdit()->textCursor().hasSelection());
}

TEST_F(GuiTextAreaTest, ReadOnlyTextAreaLetsDropsThroughToTheWindow) {
  EXPECT_TRUE(text_->textEdit()->isReadOnly());
  EXPECT_FALSE(text_->textEdit()->acceptDrops());
  EXPECT_FALSE(text_->textEdit()->viewport()->acceptDrops());
  EXPECT_EQ(text_->textEdit()->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(text_->textEdit()->font().pointSizeF(), 18.0);
}

}  // namespace
}  // namespace qx::test
