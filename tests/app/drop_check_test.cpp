// The drop check on the real window, drops delivered through Qt's dispatch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <string>
#include <vector>

#include "checker_fixture.h"
#include "runtime/string.h"

namespace {

using namespace qx;
using quelba::test::dropFiles;
using quelba::test::dropMime;
using quelba::test::frontmostAssignments;
using quelba::test::markLengths;
using quelba::test::markStarts;
using quelba::test::ScratchFolder;
using quelba::test::windowOK;

const char* const kAllWell =
    "\xE5\xA4\xA7\xE4\xB8\x88\xE5\xA4\xAB\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE3\x81\xAC\xE3\x82\x80"
    "\xE3\x82\x8C\xE6\x96\x87\xE5\xAD\x97\xE3\x81\xAF\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B"
    "\xE3\x82\x93\xE3\x80\x82";  // 大丈夫です。ぬむれ文字はありません。

std::string countMessage(int n) {
  // ぬむれ文字が N 個あります。赤いのがぬむれです。
  return "\xE3\x81\xAC\xE3\x82\x80\xE3\x82\x8C\xE6\x96\x87\xE5\xAD\x97\xE3\x81\x8C " + std::to_string(n) +
         " \xE5\x80\x8B\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\xE8\xB5\xA4\xE3\x81\x84"
         "\xE3\x81\xAE\xE3\x81\x8C\xE3\x81\xAC\xE3\x82\x80\xE3\x82\x8C\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";
}

int utf16Length(const std::string& utf8) { return Len(ConvertEncoding(String(utf8), Encodings::UTF16)); }

class DropCheck : public ::testing::Test {
 protected:
  void SetUp() override { window_ = quelba::test::startChecker(); }

  // Drops one item named `name` in a fresh folder; answers its path.
  std::string dropNamed(const std::string& name) {
    const std::string path = scratch_.file(name);
    EXPECT_TRUE(dropFiles(*window_, {path}));
    return path;
  }
  std::string shownText() { return window_->TextArea1()->Text().utf8(); }
  // The characters the text area shows in the mark colour, in order.
  QString shownMarked() {
    QTextDocument* document = window_->TextArea1()->textEdit()->document();
    QString red;
    QTextCursor cursor(document);
    for (int i = 0; i + 1 < document->characterCount(); ++i) {
      cursor.setPosition(i + 1);  // the format of the character before the cursor
      const QTextCharFormat format = cursor.charFormat();
      if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() == QColor(255, 0, 0)) {
        red += document->characterAt(i);
      }
    }
    return red;
  }
  // The characters the text area shows selected, and those of the text at
  // the given UTF-16 offsets.
  QString shownSelection() { return window_->TextArea1()->textEdit()->textCursor().selectedText(); }
  QString selectedText(int start, int length) {
    const std::u16string text = window_->TextArea1()->Text().utf16();
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())).mid(start, length);
  }
  static std::vector<int> inPath(int base, const std::vector<int>& offsetsInName) {
    std::vector<int> offsets;
    for (int offset : offsetsInName) offsets.push_back(base + offset);
    return offsets;
  }
  std::string label() { return window_->Label1()->Text().utf8(); }
  std::uint32_t labelColor() { return window_->Label1()->TextColor().rgb; }

  Ref<app::Window1> window_;
  ScratchFolder scratch_;
};

TEST_F(DropCheck, ReportsEachOutcome) {
  struct Case {
    const char* what;
    std::string name;                    // the item's file name
    std::vector<int> markOffsetsInName;  // UTF-16 offsets of the marks within the name
    std::vector<int> markLengths;
    const char* marked;                 // the marked characters, in order: shown red, nothing else
    std::vector<int> arrowStepsInName;  // the selection after each press of the arrow
  } cases[] = {
      {"no mark", "plain-ascii_123", {}, {}, "", {}},
      {"three marks", "a\xEF\xBC\xA1" "b\xE2\x84\xA6" "c\xEF\xBD\x86", {1, 3, 5}, {1, 1, 1},
       "\xEF\xBC\xA1\xE2\x84\xA6\xEF\xBD\x86", {3, 5, 1, 3}},
      {"U+1D400 counts two units", "x\xF0\x9D\x90\x80y\xE2\x84\xA6", {1, 4}, {2, 1},
       "\xF0\x9D\x90\x80\xE2\x84\xA6", {4, 1}},
      {"a mark at the end", "end\xEF\xBC\xA1", {3}, {1}, "\xEF\xBC\xA1", {3, 3}},
      {"OHM SIGN: NFC keeps, NFKC maps", "\xE2\x84\xA6", {0}, {1}, "\xE2\x84\xA6", {0}},
      {"base and mark compose alike", "e\xCC\x81", {}, {}, "", {}},
      {"CR LF", "x\r\n\xEF\xBC\xA1y\xEF\xBC\xA2z", {3, 5}, {1, 1}, "\xEF\xBC\xA1\xEF\xBC\xA2", {5, 3}},
      {"CR LF and three marks", "x\r\n\xEF\xBC\xA1y\xEF\xBC\xA2z\xEF\xBC\xA3w", {3, 5, 7}, {1, 1, 1},
       "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3", {5, 7, 3}},
      {"CR LFs first, then lone CR and LF", "\r\n\r\n\xEF\xBC\xA1\r\xEF\xBC\xA2\n\xEF\xBC\xA3", {4, 6, 8},
       {1, 1, 1}, "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3", {6, 8, 4}},
      {"U+2028, U+2029, NEL, VT, FF, U+FEFF, U+FFFC",
       "a\xE2\x80\xA8\xEF\xBC\xA1\xE2\x80\xA9\xEF\xBC\xA2\xC2\x85\xEF\xBC\xA3\v\xEF\xBC\xA4\f"
       "\xEF\xBC\xA5\xEF\xBB\xBF\xEF\xBC\xA6\xEF\xBF\xBC\xEF\xBC\xA7",
       {2, 4, 6, 8, 10, 12, 14}, {1, 1, 1, 1, 1, 1, 1},
       "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\xA4\xEF\xBC\xA5\xEF\xBC\xA6\xEF\xBC\xA7",
       {4, 6, 8, 10, 12, 14, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = frontmostAssignments();
    const std::string path = dropNamed(c.name);
    QApplication::processEvents();  // the colouring ends and the selection shows
    EXPECT_EQ(shownText(), path);
    EXPECT_EQ(frontmostAssignments(), before + 1);  // every completed check
    const int base = utf16Length(scratch_.path() + "/");
    EXPECT_EQ(markStarts(*window_), inPath(base, c.markOffsetsInName));
    EXPECT_EQ(markLengths(*window_), c.markLengths);
    EXPECT_EQ(shownMarked(), QString::fromUtf8(c.marked));

    const int marks = static_cast<int>(c.markOffsetsInName.size());
    EXPECT_EQ(windowOK(*window_), marks == 0);
    EXPECT_EQ(label(), marks == 0 ? std::string(kAllWell) : countMessage(marks));
    EXPECT_EQ(labelColor(), marks == 0 ? 0x50528Bu : 0x9F005Eu);

    // The first mark is selected, then each press of the arrow selects the next.
    const std::vector<int> selections = inPath(base, c.arrowStepsInName);
    int expectedStart = marks == 0 ? 0 : base + c.markOffsetsInName.front();
    for (std::size_t press = 0; press <= selections.size(); ++press) {
      SCOPED_TRACE("after " + std::to_string(press) + " presses");
      EXPECT_EQ(window_->TextArea1()->SelStart(), expectedStart);
      EXPECT_EQ(shownSelection(), selectedText(expectedStart, window_->TextArea1()->SelLength()));
      if (press == selections.size()) break;
      EXPECT_FALSE(window_->PopupArrow1_MouseDown(*window_->PopupArrow1(), 1, 1));
      expectedStart = selections[press];
    }
  }
}

// Names that a plain layout would show as another name: every character that
// is drawn as nothing or turns the text around shows as a stand-in, in the
// order the name holds them, one shown unit for each unit of the name, and the
// marks and the selection stay where they are.
TEST_F(DropCheck, HiddenAndReorderingCharactersShowInTheirPlaces) {
  struct Mark {
    int offset, length;  // UTF-16 units within the name
  };
  struct Case {
    const char* what;
    std::u16string name;
    std::u16string shown;  // the name as the text area shows it
    std::vector<Mark> marks;
  } cases[] = {
      {"an override", u"invoice\u202Efdp.exe", u"invoice\u21DAfdp.exe", {}},
      {"an isolate, marks, a zero-width space and a soft hyphen", u"report\u200B.pdf\u00AD\u2067\u200F.exe\u2069",
       u"report\u2B1A.pdf\u00AC\u21FD\u21BC.exe\u21E7", {}},
      {"marks among them", u"a\u202E\uFF21\u200Db\u2066\u2126\uFEFF", u"a\u21DA\uFF21\u22C8b\u21FE\u2126\u25CC",
       {{2, 1}, {6, 1}}},
      {"a right-to-left letter first", u"\u05D0\u202B\u05D1", u"\u05D0\u21E0\u05D1", {}},
      {"text hidden in tags", u"a\U000E0068\U000E0069\U000E007F\uFF21",
       u"a\U0001F3F7\U0001F3F7\U0001F3F7\uFF21", {{7, 1}}},
      {"an emoji with its presentation selector", u"\u2764\uFE0F\U0001F600\uFE0F\u2126",
       u"\u2764\u2BD1\U0001F600\u2BD1\u2126", {{5, 1}}},
      {"a Hangul filler, itself a mark", u"x\u3164y\uFF41", u"x\u2BD1y\uFF41", {{1, 1}, {3, 1}}},
      {"a combining grapheme joiner", u"e\u034F\u0301", u"e\u2BD1\u0301", {}},
      {"a supplementary variation selector before a supplementary mark", u"\u845B\U000E0100\U0001D400z",
       u"\u845B\U0001F7A0\U0001D400z", {{3, 2}}},
      {"a musical format character", u"\U0001D173\U0001D11E\u2126", u"\U0001F7A0\U0001D11E\u2126", {{4, 1}}},
  };
  const auto qstring = [](const std::u16string& s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.shown.size(), c.name.size());
    const std::string path = dropNamed(String::fromUTF16(c.name).utf8());
    QApplication::processEvents();
    EXPECT_EQ(shownText(), path) << "the text holds the name itself";
    const QString prefix = QString::fromStdString(scratch_.path() + "/");
    EXPECT_EQ(window_->TextArea1()->textEdit()->document()->toRawText().toStdString(),
              (prefix + qstring(c.shown)).toStdString());

    const int base = utf16Length(scratch_.path() + "/");
    std::vector<int> starts, lengths;
    QString marked;
    for (const Mark& m : c.marks) {
      starts.push_back(base + m.offset);
      lengths.push_back(m.length);
      marked += qstring(c.shown.substr(static_cast<std::size_t>(m.offset), static_cast<std::size_t>(m.length)));
    }
    EXPECT_EQ(markStarts(*window_), starts);
    EXPECT_EQ(markLengths(*window_), lengths);
    EXPECT_EQ(shownMarked(), marked);
    EXPECT_EQ(window_->TextArea1()->SelStart(), c.marks.empty() ? 0 : starts.front());
    EXPECT_EQ(shownSelection(), c.marks.empty() ? QString() : marked.left(lengths.front()));
    if (!c.marks.empty()) {
      EXPECT_EQ(selectedText(starts.front(), lengths.front()),
                qstring(c.name.substr(static_cast<std::size_t>(c.marks.front().offset),
                                      static_cast<std::size_t>(lengths.front()))))
          << "the selection holds the mark itself";
    }
  }
}

TEST_F(DropCheck, DropsWithoutAFileEmptyTheTextAndKeepTheReport) {
  dropNamed("\xEF\xBC\xA1");  // one mark
  ASSERT_EQ(markStarts(*window_).size(), 1u);
  const std::string report = label();
  const int before = frontmostAssignments();
  const std::vector<std::vector<std::pair<QString, QByteArray>>> drops = {
      {{"text/plain", "just text"}},
      {{"text/uri-list", "https://example.invalid/page\r\n"}},
      {{"text/uri-list", "file:relative/name\r\n"}},
      {{"text/uri-list", "file:///tmp/a%00b\r\n"}},
      {{"text/uri-list", "file:///home/user/a%ZZ%EF%BC%A1\r\n"}},
      {},
  };
  for (const auto& mime : drops) {
    dropMime(*window_, mime);
    EXPECT_EQ(shownText(), "");
    EXPECT_TRUE(markStarts(*window_).empty());
    EXPECT_TRUE(markLengths(*window_).empty());
    EXPECT_FALSE(windowOK(*window_));  // the stop icon stays
    EXPECT_EQ(label(), report);
  }
  EXPECT_EQ(frontmostAssignments(), before);
  // A clean path afterwards brings the note icon back and no red stays.
  dropNamed("clean");
  EXPECT_TRUE(windowOK(*window_));
  EXPECT_TRUE(markStarts(*window_).empty());
}

TEST_F(DropCheck, OddNamesShowAndCheckLikeAnyOther) {
  // Not valid UTF-8: each invalid sequence shows as U+FFFD, which is no mark.
  dropNamed("bad\xFF\xFE" "name");
  EXPECT_EQ(shownText(), scratch_.path() + "/bad\xEF\xBF\xBD\xEF\xBF\xBDname");
  EXPECT_TRUE(windowOK(*window_));
  // A newline and a control character, then a mark after them.
  dropNamed("line\nbreak\x01\xEF\xBC\xA1");
  EXPECT_EQ(shownText(), scratch_.path() + "/line\nbreak\x01\xEF\xBC\xA1");
  EXPECT_EQ(markStarts(*window_), (std::vector<int>{utf16Length(shownText()) - 1}));
}

TEST_F(DropCheck, SeveralFilesLookAtTheFirstAndAGoneFileStillShows) {
  const std::string first = scratch_.file("first\xEF\xBC\xA1");
  const std::string second = scratch_.file("second");
  ASSERT_TRUE(dropFiles(*window_, {first, second}));
  EXPECT_EQ(shownText(), first);
  EXPECT_EQ(markStarts(*window_).size(), 1u);

  const std::string gone = scratch_.file("gone");
  ::unlink(gone.c_str());
  ASSERT_TRUE(dropFiles(*window_, {gone}));
  EXPECT_EQ(shownText(), gone);
}

TEST_F(DropCheck, ALongPathIsCheckedCompletely) {
  // 64 KB of fullwidth letters (three bytes each): every one is a mark.
  std::string path = "/";
  while (path.size() < 64 * 1024) path += "\xEF\xBC\xA1";
  ASSERT_TRUE(dropFiles(*window_, {path}));
  const int letters = static_cast<int>((path.size() - 1) / 3);
  EXPECT_EQ(static_cast<int>(markStarts(*window_).size()), letters);
  EXPECT_EQ(markStarts(*window_).back(), letters);
  EXPECT_EQ(label(), countMessage(letters));
}

TEST_F(DropCheck, ReportingTrueIgnoresTheCount) {
  window_->setMessage(true, 7);
  EXPECT_EQ(label(), kAllWell);
  EXPECT_TRUE(windowOK(*window_));
  // A difference without marks reports a count of 0 with the stop icon.
  window_->setMessage(false, 0);
  EXPECT_EQ(label(), countMessage(0));
  EXPECT_EQ(labelColor(), 0x9F005Eu);
  EXPECT_FALSE(windowOK(*window_));
}

}  // namespace
