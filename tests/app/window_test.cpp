// The window as it is built: controls, hookups, layout. (Its lists are compared
// byte for byte with their tables in the GUI tests.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "checker_fixture.h"

namespace {

using namespace qx;

TEST(Window, IsBuiltAsItsListsSay) {
  auto window = quelba::test::startChecker();
  EXPECT_EQ(window->Title(), String("Quelba Checker"));
  EXPECT_EQ(window->MinWidth(), 400);
  EXPECT_EQ(window->MinHeight(), 130);
  EXPECT_FALSE(window->MaximizeButton());
  // The four controls in order, each where its list puts it.
  const char* names[] = {"TextArea1", "Canvas1", "Label1", "PopupArrow1"};
  ASSERT_EQ(window->controls().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(window->controls()[i]->Name(), String(names[i]));
  EXPECT_TRUE(window->TextArea1()->ReadOnly());
  EXPECT_TRUE(window->TextArea1()->HideSelection());
  EXPECT_EQ(window->TextArea1()->TextColor().rgb, 0x7F7F7Fu);
  EXPECT_FLOAT_EQ(window->TextArea1()->font().TextSize(), 18.0f);
  EXPECT_FLOAT_EQ(window->Label1()->font().TextSize(), 13.0f);
  EXPECT_EQ(window->PopupArrow1()->HelpTag(), String("\xE3\x81\xAC\xE3\x82\x80\xE3\x82\x8C\xE6\x96\x87"
                                                     "\xE5\xAD\x97\xE9\x81\xB8\xE6\x8A\x9E"));
  // Only Paint on the canvas and MouseDown on the arrow reach the window.
  EXPECT_TRUE(window->Canvas1()->hasHandler(15));
  EXPECT_TRUE(window->PopupArrow1()->hasHandler(15));
  for (int event = 0; event < 25; ++event) {
    if (event != 15) {
      EXPECT_FALSE(window->Canvas1()->hasHandler(event)) << event;
    }
    EXPECT_FALSE(window->TextArea1()->hasHandler(event)) << event;
    EXPECT_FALSE(window->Label1()->hasHandler(event)) << event;
  }
  // The implicit instance: the same window again, no second one.
  EXPECT_EQ(app::globals::Window1().get(), window.get());
}

TEST(Window, ControlsKeepTheirDistanceToTheEdgesAtTheMinimumSize) {
  auto window = quelba::test::startChecker();
  window->setWidth(400);
  window->setHeight(130);
  auto text = window->TextArea1();
  EXPECT_EQ(text->Left(), 10);
  EXPECT_EQ(400 - (text->Left() + text->Width()), 10);
  EXPECT_EQ(130 - (text->Top() + text->Height()), 22);
  auto arrow = window->PopupArrow1();
  EXPECT_EQ(400 - (arrow->Left() + arrow->Width()), 4);
  EXPECT_EQ(window->Canvas1()->Left(), 10);
  window->setWidth(515);
  EXPECT_EQ(text->Width(), 495);
}

}  // namespace
