// PopupArrow, Canvas with Graphics, Label.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include "gui/canvas.h"
#include "gui/graphics.h"
#include "gui/label.h"
#include "gui/popup_arrow.h"
#include "gui/property_list.h"
#include "gui_test_support.h"
#include "host/plugin_call.h"
#include "host/plugin_entry_table.h"

namespace qx::test {
namespace {

// Each test works on the PopupArrow1 and Canvas1 controls of a checker-like window. If either is
// not found, SetUp's assertion stops the test before its body runs.
class GuiControlsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = makeCheckerLikeWindow();
    arrow_ = checkedCast<PopupArrow>(window_->_ControlByName("PopupArrow1"));
    canvas_ = checkedCast<Canvas>(window_->_ControlByName("Canvas1"));
    ASSERT_TRUE(arrow_ && canvas_);
  }
  // The references to the two controls are dropped before the window is closed and released, and
  // the base class's TearDown runs last.
  void TearDown() override {
    arrow_.reset();
    canvas_.reset();
    window_->Close();
    window_.reset();
    GuiTest::TearDown();
  }
  // Builds a left-button event at a point in the arrow's own coordinates and maps that point to a
  // global one. A release carries NoButton as the held buttons, because the button is up by then.
  // sendEvent delivers it at once, so the handlers have run when this returns.
  void mouse(QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), arrow_->widget()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(arrow_->widget(), &event);
  }
  Ref<RecordingWindow> window_;
  Ref<PopupArrow> arrow_;
  Ref<Canvas> canvas_;
};

// The Boolean that the MouseDown handler returns decides whether MouseUp follows. With false the
// calls are only "down 3,4"; with true they are "down 3,4" then "up".
TEST_F(GuiControlsTest, PopupArrowMouseDownReachesTheWindowsHandlerAndItsResultDecidesTheRest) {
  std::vector<std::string> calls;
  bool result = false;
  // Besides recording the coordinates, the handler checks that it is called with the window as its
  // target and the arrow as its sender.
  auto down = make<PopupArrow::MouseDownHandler>(
      *window_,
      [&](Object& target, PopupArrow& sender, std::int32_t x, std::int32_t y) {
        EXPECT_EQ(&target, window_.get());
        EXPECT_EQ(&sender, arrow_.get());
        calls.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        // `result` is read at each press, so the loop below can set it before every pass.
        return result;
      },
      "( PopupArrow, Int32, Int32 ) as Boolean");
  auto up = make<PopupArrow::MouseHandler>(
      *window_, [&](Object&, PopupArrow&, std::int32_t, std::int32_t) { calls.push_back("up"); },
      "( PopupArrow, Int32, Int32 )");
  arrow_->attachEvent(PopupArrow::MouseDown, down);
  arrow_->attachEvent(PopupArrow::MouseUp, up);

  // `calls` is cleared on each pass, so each pass's expectation sees only that pass's press and
  // release.
  for (bool handled : {false, true}) {
    SCOPED_TRACE(handled);
    calls.clear();
    result = handled;
    mouse(QEvent::MouseButtonPress, QPoint(3, 4));
    mouse(QEvent::MouseButtonRelease, QPoint(3, 4));
    std::vector<std::string> expected{"down 3,4"};
    if (handled) expected.push_back("up");
    EXPECT_EQ(calls, expected);
  }
  EXPECT_EQ(arrow_->widget()->size(), QSize(10, 10));
}

// Both accessors are found by name in the entry table. The setter stores 3 through the plugin call
// path, and the getter must read that same 3 back through the same path.
TEST_F(GuiControlsTest, FacingIsReachedThroughThePluginEntryTable) {
  void* get = RuntimeLookupPluginEntrypoint("PopupArrow.Facing.Get");
  void* set = RuntimeLookupPluginEntrypoint("PopupArrow.Facing.Set");
  ASSERT_NE(get, nullptr);
  ASSERT_NE(set, nullptr);
  host::callPluginSlot<void>(set, "PopupArrow.Facing.Set", arrow_->abi(), 0, std::int32_t{3});
  EXPECT_EQ(arrow_->facing(), 3);
  EXPECT_EQ(host::callPluginSlot<std::int32_t>(get, "PopupArrow.Facing.Get", arrow_->abi(), 0), 3);
  // A property list goes the same way.
  _SetProperties(*arrow_, PropertyListBuilder().int32("Facing", 1).list());
  EXPECT_EQ(arrow_->facing(), 1);
  EXPECT_EQ(getProperty(*arrow_, "Facing"), PropertyValue(std::int32_t{1}));
  // Drawing with each facing works.
  for (std::int32_t facing : {0, 1, 2, 3, 17}) {
    arrow_->setFacing(facing);
    EXPECT_FALSE(arrow_->widget()->grab().isNull());
  }
}

// The handler draws the note icon or the stop icon depending on `stop`. It retains the Graphics it
// is given, so the end of the test can use it after its Paint event.
TEST_F(GuiControlsTest, CanvasPaintHandsAGraphicsThatDrawsTheDesktopIcons) {
  bool stop = false;
  Ref<Graphics> kept;
  canvas_->attachEvent(Canvas::Paint, make<Canvas::PaintHandler>(
                                          *window_,
                                          [&](Object&, Canvas&, Graphics& g) {
                                            if (stop) g.DrawStopIcon(0, 0);
                                            else g.DrawNoteIcon(0, 0);
                                            kept = Ref<Graphics>::retain(&g);
                                          },
                                          "( Canvas, Graphics )"));
  // Paints the canvas straight into a transparent 32 by 32 ARGB image, so the result does not
  // depend on the widget being shown on screen.
  auto render = [&] {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas_->paint(painter);
    return image;
  };
  QImage note = render();
  stop = true;
  canvas_->Refresh(true);
  QImage stopIcon = render();
  EXPECT_NE(note, stopIcon);
  // Counts every pixel with any alpha. More than a quarter of the square, that is over 256 of its
  // 1024 pixels, must be covered.
  int painted = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) painted += qAlpha(note.pixel(x, y)) > 0;
  EXPECT_GT(painted, 32 * 32 / 4) << "an icon fills the 32 x 32 square";
  // A Graphics kept past its Paint event draws nothing and does not crash.
  ASSERT_TRUE(kept);
  kept->DrawNoteIcon(0, 0);
  kept.reset();
}

// The markup must show literally because the label's format is PlainText. 0x9F005E must come out
// as red 9F, green 00, blue 5E. The requested family is not installed, so Qt's font differs from
// it while TextFont still reads back the requested name.
TEST_F(GuiControlsTest, LabelShowsPlainTextInItsColourAndFallbackFont) {
  auto label = checkedCast<Label>(window_->_ControlByName("Label1"));
  label->setText("<b>ぬむれ文字が 3 個あります。</b>");
  label->setTextColor(Color{0x9F005E});
  EXPECT_EQ(label->label()->text(), QString("<b>ぬむれ文字が 3 個あります。</b>"));
  EXPECT_EQ(label->label()->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->label()->palette().color(QPalette::WindowText), QColor(0x9F, 0x00, 0x5E));
  EXPECT_EQ(label->label()->font().pointSizeF(), 13.0);
  EXPECT_NE(label->label()->font().family(), QString("Lucida Grande")) << "not installed: falls back";
  EXPECT_EQ(label->font().TextFont(), String("Lucida Grande")) << "the setting reads back as set";
}

// The file of the font that fontconfig gives for `family`.
QString fontFileFor(const QString& family) {
  // The pattern gets the configuration's and the default substitutions before matching, as
  // fontconfig matching expects. The answer is empty when nothing matches or the match has no
  // file. `name` points into `match`, so it is copied into a QString before `match` is destroyed.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  QString file;
  FcChar8* name = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch)
    file = QString::fromUtf8(reinterpret_cast<const char*>(name));
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

// An installed font's bytes with its family named `renamed` instead (as many
// letters), in the single-byte and the UTF-16 names alike: a family that no
// desktop has.
QByteArray fontRenamed(const QString& family, const QString& renamed) {
  // An empty array comes back when the font's file cannot be opened, which includes an empty path
  // from fontFileFor.
  QFile file(fontFileFor(family));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  // Writes each UTF-16 unit with its high byte first, so "Ab" becomes 00 41 00 62.
  auto utf16BigEndian = [](const QString& text) {
    QByteArray out;
    for (QChar c : text) out.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
    return out;
  };
  // Every occurrence of the family's bytes is replaced by bytes of the same length, so no offset
  // or table size in the file shifts.
  bytes.replace(family.toLatin1(), renamed.toLatin1());
  bytes.replace(utf16BigEndian(family), utf16BigEndian(renamed));
  return bytes;
}

// Only the family's last letter changes: q becomes z, and any other letter becomes q, so "Abc"
// becomes "Abq". This keeps the length that fontRenamed needs.
TEST_F(GuiControlsTest, AFamilyInstalledWhileRunningIsUsedByTheNextFontSetting) {
  auto label = checkedCast<Label>(window_->_ControlByName("Label1"));
  auto shownFamily = [&] { return label->label()->font().family().toStdString(); };
  const QString installed = QFontInfo(label->label()->font()).family();
  QString renamed = installed;
  renamed.back() = renamed.back() == QChar('q') ? QChar('z') : QChar('q');
  // The renamed family must be unknown to the font database, or the fallback checks below would
  // prove nothing.
  ASSERT_FALSE(QFontDatabase::hasFamily(renamed)) << renamed.toStdString();

  label->font().setTextFont(String(renamed.toStdString()));
  EXPECT_NE(shownFamily(), renamed.toStdString()) << "not installed yet: falls back";

  // -1 means Qt rejected the data. The single family it reports must be the new name, which shows
  // that the rename reached the font's name table.
  const int id = QFontDatabase::addApplicationFontFromData(fontRenamed(installed, renamed));
  ASSERT_NE(id, -1) << "a renamed copy of " << installed.toStdString();
  ASSERT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{renamed});
  // setBold is the next font setting after the install, and it must pick up the newly installed
  // family.
  label->font().setBold(true);
  EXPECT_EQ(shownFamily(), renamed.toStdString());
  EXPECT_TRUE(label->label()->font().bold());

  // Once the font is removed, the next setting must fall back again.
  QFontDatabase::removeApplicationFont(id);
  label->font().setBold(false);
  EXPECT_NE(shownFamily(), renamed.toStdString()) << "gone again: falls back";
}

}  // namespace
}  // namespace qx::test
