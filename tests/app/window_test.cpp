// The window as it is built: property lists, controls, hookups, layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/window1_property_lists.h"
#include "checker_fixture.h"
#include "gui/property_list.h"

namespace {

using namespace qx;
namespace lists = app::window1_lists;

struct ListCase {
  const char* what;
  const std::string& (*list)();
  const ClassInfo& (*cls)();
  const char* first;
  const char* last;
  std::size_t entries;
};

const ListCase kLists[] = {
    {"window", lists::windowList, app::Window1::staticClass, "Placement", "MacProcID", 21},
    {"TextArea1", lists::textArea1List, TextArea::staticClass, "Name", "DataField", 40},
    {"Canvas1", lists::canvas1List, Canvas::staticClass, "Name", "InitialParent", 23},
    {"Label1", lists::label1List, Label::staticClass, "Name", "InitialParent", 29},
    {"PopupArrow1", lists::popupArrow1List, PopupArrow::staticClass, "Name", "Facing", 19},
};

TEST(PropertyLists, EachReadsToItsExactEnd) {
  quelba::test::startChecker();
  for (const auto& c : kLists) {
    SCOPED_TRACE(c.what);
    const auto entries = readPropertyList(c.cls(), c.list());
    ASSERT_EQ(entries.size(), c.entries);
    EXPECT_EQ(entries.front().property->name, c.first);
    EXPECT_EQ(entries.back().property->name, c.last);
    // Cut one byte short, the list no longer reads.
    EXPECT_THROW(readPropertyList(c.cls(), c.list().substr(0, c.list().size() - 1)), Raised);
  }
}

TEST(PropertyLists, HoldTheBytesOfTheirValues) {
  const std::string& window = lists::windowList();
  EXPECT_EQ(window.rfind(std::string("Placement \0\0\0\0Width \0\0\x02\x03", 24), 0), 0u);
  EXPECT_NE(window.find(std::string("MaxWidth \0\0\x7D\0", 13)), std::string::npos);
  EXPECT_EQ(window.find("Name "), std::string::npos);
  const std::string& text = lists::textArea1List();
  EXPECT_NE(text.find(std::string("Index \x80\0\0\0", 10)), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 14), std::string("DataField \0\0\0\0", 14));
  EXPECT_NE(lists::label1List().find(std::string("Text \0\0\0\x30", 9)), std::string::npos);  // 48 bytes
  EXPECT_NE(lists::popupArrow1List().find(std::string("HelpTag \0\0\0\x15", 12)), std::string::npos);  // 21
  EXPECT_EQ(lists::popupArrow1List().substr(lists::popupArrow1List().size() - 11), std::string("Facing \0\0\0\0", 11));
}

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
