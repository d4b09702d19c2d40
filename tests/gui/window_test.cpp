// Windows: construction, the Lock properties on resize, the window lists.
#include <QApplication>
#include <QResizeEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/canvas.h"
#include "gui/control.h"
#include "gui/popup_arrow.h"
#include "gui/text_area.h"
#include "gui_test_support.h"
#include "runtime/exception.h"

namespace qx::test {
namespace {

using GuiWindowTest = GuiTest;

// Constructor raises Layout, then CreateControls, then Open; Layout asks to be shown, but the
// window must stay hidden until its controls exist.
TEST_F(GuiWindowTest, ConstructionRaisesLayoutAndCreateControlsBeforeOpen) {
  auto w = make<RecordingWindow>();
  bool visibleDuringCreate = true;
  w->onLayout = [](RecordingWindow& self) { self.setVisible(true); };
  w->onCreateControls = [&](RecordingWindow& self) { visibleDuringCreate = self.widget()->isVisible(); };
  w->Constructor();
  EXPECT_EQ(w->events, (std::vector<std::string>{"Layout", "CreateControls", "Open"}));
  // False means showing was held back until after CreateControls.
  EXPECT_FALSE(visibleDuringCreate) << "shown before its controls existed";
  EXPECT_TRUE(w->widget()->isVisible());
  w->Close();
}

// Locked edges keep fixed distances: TextArea1 ends 10 from the right (10+380=390 of 400,
// 10+795=805 of 815) and 22 from the bottom (54+54=108 of 130, 54+254=308 of 330), Label1 ends 20
// from the right, PopupArrow1 ends 4 from the right, and Canvas1 stays put.
TEST_F(GuiWindowTest, LockedControlsKeepTheirDistanceToTheWindowEdges) {
  auto w = makeCheckerLikeWindow();
  struct Expect {
    const char* control;
    std::int32_t left, top, width, height;
  };
  struct SizeCase {
    std::int32_t width, height;
    std::vector<Expect> expected;
  };
  const SizeCase cases[] = {
      {400, 130, {{"TextArea1", 10, 54, 380, 54}, {"Canvas1", 10, 9, 32, 32}, {"Label1", 49, 9, 331, 32},
                  {"PopupArrow1", 386, 8, 10, 10}}},
      {815, 330, {{"TextArea1", 10, 54, 795, 254}, {"Canvas1", 10, 9, 32, 32}, {"Label1", 49, 9, 746, 32},
                  {"PopupArrow1", 801, 8, 10, 10}}},
      {515, 130, {{"TextArea1", 10, 54, 495, 54}, {"Canvas1", 10, 9, 32, 32}, {"Label1", 49, 9, 446, 32},
                  {"PopupArrow1", 501, 8, 10, 10}}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // A resize as the user makes it: Qt resizes the window and lays it out.
    QWidget* top = w->widget();
    // The top-level widget is larger than the contents by its frame, so adding the difference
    // makes the contents exactly c.width by c.height; for example, going from 400 to 815 grows the
    // top by 415.
    top->resize(top->width() + (c.width - w->contents()->width()),
                top->height() + (c.height - w->contents()->height()));
    // Lets Qt deliver the resize and run the layout before any geometry is read.
    QApplication::processEvents();
    ASSERT_EQ(w->contents()->size(), QSize(c.width, c.height));
    EXPECT_EQ(w->Width(), c.width);
    for (const Expect& e : c.expected) {
      SCOPED_TRACE(e.control);
      auto control = w->_ControlByName(e.control);
      ASSERT_TRUE(control);
      EXPECT_EQ(control->widget()->geometry(), QRect(e.left, e.top, e.width, e.height));
      EXPECT_EQ(control->Left(), e.left);
      EXPECT_EQ(control->Width(), e.width);
    }
  }
  // At its minimum the text area keeps 10 from both sides and 22 from the bottom.
  w->setWidth(100);
  w->setHeight(50);
  QApplication::processEvents();
  EXPECT_EQ(w->Width(), 400);
  EXPECT_EQ(w->Height(), 130);
  auto text = w->_ControlByName("TextArea1");
  EXPECT_EQ(400 - (text->Left() + text->Width()), 10);
  EXPECT_EQ(130 - (text->Top() + text->Height()), 22);
  auto arrow = w->_ControlByName("PopupArrow1");
  EXPECT_EQ(400 - (arrow->Left() + arrow->Width()), 4);
  w->Close();
}

// WindowAt(0) is the front-most window, while the implicit instance, found by case-insensitive
// name, stays the first one constructed even when a later window is in front.
TEST_F(GuiWindowTest, WindowListsFrontMostAndImplicitInstance) {
  EXPECT_FALSE(WindowAt(0));
  EXPECT_FALSE(_GetImplicitWindow("RecordingWindow"));
  auto first = make<RecordingWindow>();
  first->Constructor();
  auto second = make<RecordingWindow>();
  second->Constructor();
  EXPECT_EQ(WindowCount(), 2);
  EXPECT_EQ(WindowAt(0), Ref<Window>(second));
  EXPECT_EQ(_GetImplicitWindow("recordingwindow"), Ref<Window>(first)) << "the first one stays the implicit one";
  // Activation brings the first window back to the front of the list.
  first->activated();
  EXPECT_EQ(WindowAt(0), Ref<Window>(first));
  // Indices out of range answer nil instead of raising.
  EXPECT_FALSE(WindowAt(2));
  EXPECT_FALSE(WindowAt(-1));

  first->Close();
  EXPECT_EQ(first->events.back(), "Close");
  EXPECT_FALSE(first->widget()->isVisible());
  EXPECT_EQ(WindowCount(), 1);
  // Closing the implicit instance clears it; it is not passed on to the second window.
  EXPECT_FALSE(_GetImplicitWindow("RecordingWindow"));
  first->Close();  // a second Close does nothing
  EXPECT_EQ(std::count(first->events.begin(), first->events.end(), "Close"), 1);
  second->Close();
}

// A close coming from Qt rather than from Close() still raises Close, marks the window closed and
// removes it from the list.
TEST_F(GuiWindowTest, ClosingFromTheWindowSystemRaisesClose) {
  auto w = make<RecordingWindow>();
  w->Constructor();
  w->widget()->show();
  w->widget()->close();  // as the title bar's close button does
  EXPECT_EQ(w->events.back(), "Close");
  EXPECT_TRUE(w->isClosed());
  EXPECT_EQ(WindowCount(), 0);
}

TEST_F(GuiWindowTest, ControlsAreMadeByClassNameAndFoundByName) {
  auto w = make<RecordingWindow>();
  w->Constructor();
  EXPECT_THROW(w->__New("NoSuchControl"), Raised);
  EXPECT_THROW(w->__New("MenuItem"), Raised) << "not a control class";
  auto canvas = w->__New("Canvas");
  ASSERT_TRUE(checkedCast<Canvas>(canvas));
  // A mismatched checkedCast answers nil instead of throwing.
  EXPECT_FALSE(checkedCast<TextArea>(canvas)) << "the verifying cast answers nil";
  canvas->Constructor();
  w->_AddControl("Canvas1", canvas);
  // Lookup by name ignores case.
  EXPECT_EQ(w->_ControlByName("CANVAS1"), canvas);
  EXPECT_FALSE(w->_ControlByName("Canvas2"));
  EXPECT_EQ(canvas->window(), Ref<Window>(w));
  w->Close();
}

TEST_F(GuiWindowTest, EventsAttachByNumberAndHoldTheirTargetWeakly) {
  auto w = makeCheckerLikeWindow();
  auto canvas = checkedCast<Canvas>(w->_ControlByName("Canvas1"));
  auto wrongType = make<Delegate<void()>>([] {}, "(  )");
  // Event numbers outside 0 to 24 raise before the handler's signature is even looked at.
  EXPECT_THROW(canvas->attachEvent(25, wrongType), Raised) << "Canvas has events 0 to 24";
  EXPECT_THROW(canvas->attachEvent(-1, wrongType), Raised);

  int paints = 0;
  const std::int32_t windowRefs = w->refCount();
  auto handler = make<Canvas::PaintHandler>(*w, [&](Object&, Canvas&, Graphics&) { ++paints; }, "( Canvas, Graphics )");
  canvas->attachEvent(Canvas::Paint, handler);
  // Two references: `handler` itself and the one the canvas keeps.
  EXPECT_EQ(handler->refCount(), 2);
  EXPECT_EQ(w->refCount(), windowRefs) << "the delegate adds no reference to the window";
  // grab() paints the widget off screen, which raises Paint once.
  canvas->widget()->grab();
  EXPECT_EQ(paints, 1);

  // A handler of the wrong signature fails, reported as an exception.
  canvas->attachEvent(Canvas::Paint, wrongType);
  // The mismatched handler does not run; its failure is stored for takeHandlerException instead of
  // escaping the paint.
  canvas->widget()->grab();
  Ref<RuntimeException> e = takeHandlerException();
  ASSERT_TRUE(e);
  EXPECT_EQ(paints, 1);
  w->Close();
}

// The target is released at the end of the inner block, and the handler holds it weakly, so the
// later Paint finds it gone and reports a NilObjectException instead of calling the handler.
TEST_F(GuiWindowTest, APaintAfterTheHandlersWindowWentRaisesNilObjectException) {
  auto w = make<RecordingWindow>();
  w->Constructor();
  auto canvas = checkedCast<Canvas>(w->__New("Canvas"));
  w->_AddControl("Canvas1", canvas);
  int paints = 0;
  {
    auto target = make<RecordingWindow>();  // the window whose member handles Paint
    canvas->attachEvent(Canvas::Paint, make<Canvas::PaintHandler>(
                                           *target, [&](Object&, Canvas&, Graphics&) { ++paints; },
                                           "( Canvas, Graphics )"));
  }
  canvas->widget()->grab();
  EXPECT_EQ(paints, 0);
  Ref<RuntimeException> e = takeHandlerException();
  ASSERT_TRUE(e);
  EXPECT_TRUE(checkedCast<NilObjectException>(e));
  w->Close();
}

}  // namespace
}  // namespace qx::test
