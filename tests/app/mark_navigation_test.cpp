// The arrow steps the selection from mark to mark and wraps after the last.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "checker_fixture.h"

namespace {

using namespace qx;

class MarkNavigation : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = quelba::test::startChecker();
    // An active window, so that the focus the arrow gives is real.
    window_->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_->widget()));
  }

  // Drops a path (it need not exist) and answers the marks it got.
  std::vector<int> dropPath(const std::string& path) {
    EXPECT_TRUE(quelba::test::dropFiles(*window_, {path}));
    return quelba::test::markStarts(*window_);
  }
  // A press on the arrow through the framework's event numbers.
  bool press() { return window_->PopupArrow1_MouseDown(*window_->PopupArrow1(), 1, 1); }
  int selStart() { return window_->TextArea1()->SelStart(); }
  int selLength() { return window_->TextArea1()->SelLength(); }
  void placeCaret(int offset) {
    window_->TextArea1()->setSelStart(offset);
    window_->TextArea1()->setSelLength(0);
  }

  Ref<app::Window1> window_;
};

// "/abcd" then marks (fullwidth A) at UTF-16 offsets 5, 9 and 14.
const char* const kThreeMarks = "/abcd\xEF\xBC\xA1" "fgh\xEF\xBC\xA1" "jklm\xEF\xBC\xA1" "z";

TEST_F(MarkNavigation, PressesWalkTheMarksInOrderAndWrap) {
  ASSERT_EQ(dropPath(kThreeMarks), (std::vector<int>{5, 9, 14}));
  ASSERT_EQ(selStart(), 5);  // the check selected the first
  std::vector<int> visited;
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(press());
    visited.push_back(selStart());
    EXPECT_EQ(selLength(), 1);
  }
  EXPECT_EQ(visited, (std::vector<int>{9, 14, 5, 9}));
}

TEST_F(MarkNavigation, GoesOnFromWhereTheUserPutTheCaret) {
  ASSERT_EQ(dropPath(kThreeMarks).size(), 3u);
  struct Case {
    int caret;
    int selected;
  } cases[] = {{10, 14}, {14, 5}, {16, 5}, {9, 14}, {0, 5}, {4, 5}};
  for (const auto& c : cases) {
    placeCaret(c.caret);
    EXPECT_FALSE(press());
    EXPECT_EQ(selStart(), c.selected) << "caret at " << c.caret;
  }
}

TEST_F(MarkNavigation, OneMarkIsSelectedAgainAndSupplementaryMarksCountTwoUnits) {
  ASSERT_EQ(dropPath("/x\xEF\xBC\xA1y"), (std::vector<int>{2}));
  window_->PopupArrow1()->widget()->setFocus(Qt::MouseFocusReason);  // as a click on the arrow may
  ASSERT_FALSE(window_->TextArea1()->textEdit()->hasFocus());
  EXPECT_FALSE(press());
  EXPECT_EQ(selStart(), 2);
  EXPECT_TRUE(window_->TextArea1()->textEdit()->hasFocus());
  QApplication::processEvents();  // the drop's colouring ends and the selection shows
  EXPECT_EQ(window_->TextArea1()->textEdit()->textCursor().selectedText(), QString("\xEF\xBC\xA1"));

  // U+1D400 takes two units; the next press goes on from its start.
  ASSERT_EQ(dropPath("/a\xF0\x9D\x90\x80" "b\xEF\xBC\xA1"), (std::vector<int>{2, 5}));
  EXPECT_EQ(selLength(), 2);
  EXPECT_FALSE(press());
  EXPECT_EQ(selStart(), 5);
}

TEST_F(MarkNavigation, WithoutMarksAPressChangesNothing) {
  ASSERT_TRUE(dropPath("/all/clean").empty());
  placeCaret(3);
  EXPECT_TRUE(press());
  EXPECT_EQ(selStart(), 3);
  EXPECT_EQ(selLength(), 0);
}

TEST_F(MarkNavigation, TheArrowsMouseDownReachesTheHandler) {
  ASSERT_EQ(dropPath(kThreeMarks).size(), 3u);
  QWidget* arrow = window_->PopupArrow1()->widget();
  QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(5, 5), arrow->mapToGlobal(QPointF(5, 5)),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(arrow, &pressEvent);
  QMouseEvent releaseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), arrow->mapToGlobal(QPointF(5, 5)),
                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(arrow, &releaseEvent);
  EXPECT_EQ(selStart(), 9);
}

}  // namespace
