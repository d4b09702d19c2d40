// Reading serialized property lists by the declared type of each property.
#include <gtest/gtest.h>

#include "gui/canvas.h"
#include "gui/label.h"
#include "gui/popup_arrow.h"
#include "gui/property_list.h"
#include "gui/property_support.h"
#include "gui/text_area.h"
#include "gui_test_support.h"
#include "runtime/exception.h"

namespace qx::test {
namespace {

// An object with one property of each type a list can carry, and one it cannot.
class Probe : public Object {
 public:
  Probe() : Object(staticClass()) {}
  static const ClassInfo& staticClass() {
    static const ClassInfo& cls = [] () -> const ClassInfo& {
      auto* c = new ClassInfo("PropertyProbe");
      c->addProperty(storedProperty<Probe>("Count", PropertyType::Int32));
      c->addProperty(storedProperty<Probe>("Flag", PropertyType::Boolean));
      c->addProperty(storedProperty<Probe>("Tint", PropertyType::Color));
      c->addProperty(storedProperty<Probe>("Caption", PropertyType::String));
      c->addProperty(storedProperty<Probe>("Size", PropertyType::Single));
      return *c;
    }();
    return cls;
  }
  StoredProperties& stored() { return stored_; }

 private:
  StoredProperties stored_;
};

using GuiPropertyListTest = GuiTest;

struct ValueCase {
  const char* what;
  std::string bytes;
  const char* property;
  PropertyValue expected;
};

TEST_F(GuiPropertyListTest, ReadsEachTypeByItsDeclaredWidth) {
  const ValueCase cases[] = {
      {"Int32 big-endian", std::string("Count \x00\x00\x02\x03", 10), "Count", std::int32_t{515}},
      {"Int32 smallest", std::string("Count \x80\x00\x00\x00", 10), "Count", std::int32_t{INT32_MIN}},
      {"Int32 minus one", std::string("Count \xFF\xFF\xFF\xFF", 10), "Count", std::int32_t{-1}},
      {"Boolean true", std::string("Flag \x01", 6), "Flag", true},
      {"Boolean false", std::string("Flag \x00", 6), "Flag", false},
      {"Color RGB order", std::string("Tint \x9F\x00\x5E", 8), "Tint", Color{0x9F005E}},
      {"String byte count", std::string("Caption \x00\x00\x00\x15", 12) + "ぬむれ文字選択", "Caption",
       String("ぬむれ文字選択")},
      {"String empty", std::string("Caption \x00\x00\x00\x00", 12), "Caption", String("")},
      {"Name any case", std::string("count \x00\x00\x00\x07", 10), "Count", std::int32_t{7}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto probe = make<Probe>();
    _SetProperties(*probe, String::fromBytes(c.bytes, Encodings::UTF8));
    EXPECT_EQ(getProperty(*probe, c.property), c.expected);
  }
}

TEST_F(GuiPropertyListTest, RejectsWhatTheClassDoesNotDeclareOrAListCannotCarry) {
  const std::pair<const char*, std::string> cases[] = {
      {"unknown name", std::string("Colour \x00\x00\x00", 10)},
      {"Single type", std::string("Size \x00\x00\x00\x00", 9)},
      {"Boolean neither 0 nor 1", std::string("Flag \x02", 6)},
      {"empty name", std::string(" \x01", 2)},
      {"name without a value", "Count"},
      {"String count beyond the end", std::string("Caption \xFF\xFF\xFF\xFF" "abc", 15)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    auto probe = make<Probe>();
    EXPECT_THROW(_SetProperties(*probe, String::fromBytes(bytes, Encodings::UTF8)), Raised);
  }
}

TEST_F(GuiPropertyListTest, AListCutShortAtAnyByteIsRejectedAndChangesNothing) {
  std::string full = PropertyListBuilder()
                         .int32("Count", 42).boolean("Flag", true).color("Tint", 0x123456)
                         .string("Caption", "日本語").bytes();
  for (std::size_t cut = 1; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto probe = make<Probe>();
    // The cut copy lives in its own buffer, so reading past it is caught by ASan.
    String list = String::fromBytes(full.substr(0, cut), Encodings::UTF8);
    bool endsOnEntry = cut == 10 || cut == 16 || cut == 24;
    if (endsOnEntry) {
      EXPECT_NO_THROW(_SetProperties(*probe, list));
    } else {
      EXPECT_THROW(_SetProperties(*probe, list), Raised);
      EXPECT_EQ(getProperty(*probe, "Count"), PropertyValue(std::int32_t{0}));
    }
  }
  auto probe = make<Probe>();
  _SetProperties(*probe, String::fromBytes(full, Encodings::UTF8));
  EXPECT_EQ(getProperty(*probe, "Caption"), PropertyValue(String("日本語")));
}

TEST_F(GuiPropertyListTest, AnEmptyListDoesNothing) {
  auto probe = make<Probe>();
  _SetProperties(*probe, String(""));
  _SetProperties(*probe, String());
  EXPECT_EQ(getProperty(*probe, "Count"), PropertyValue(std::int32_t{0}));
  EXPECT_THROW(_SetProperties(Ref<Object>(), String("")), Raised);
}

TEST_F(GuiPropertyListTest, EveryListOfTheMainWindowIsReadToItsEnd) {
  struct ListCase {
    const char* className;
    String list;
    std::size_t entries;
  };
  const ListCase cases[] = {
      {"Window", mainWindowList(), 21},      {"TextArea", textAreaList(), 40},
      {"Canvas", canvasList(), 23},          {"Label", labelList(), 29},
      {"PopupArrow", popupArrowList(), 19},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.className);
    const ClassInfo* cls = ClassRegistry::instance().find(c.className);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(readPropertyList(*cls, c.list.bytes()).size(), c.entries);
  }
}

TEST_F(GuiPropertyListTest, TheWindowListSetsTheWindow) {
  auto w = makeCheckerLikeWindow();
  EXPECT_EQ(w->Width(), 515);
  EXPECT_EQ(w->Height(), 130);
  EXPECT_EQ(w->MinWidth(), 400);
  EXPECT_EQ(w->MaxHeight(), 32000);
  EXPECT_EQ(w->Title(), String("Quelba Checker"));
  EXPECT_EQ(w->widget()->windowTitle(), QString("Quelba Checker"));
  EXPECT_TRUE(w->widget()->isVisible());
  EXPECT_FALSE(w->widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(getProperty(*w, "MacProcID"), PropertyValue(std::int32_t{0}));
  EXPECT_EQ(getProperty(*w, "Composite"), PropertyValue(true));

  auto label = checkedCast<Label>(w->_ControlByName("Label1"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->Text(), String("ドラッグ＆ドロップしてください。"));
  EXPECT_EQ(label->TextColor(), Color{0x3C407D});
  auto arrow = checkedCast<PopupArrow>(w->_ControlByName("popuparrow1"));
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->widget()->toolTip(), QString("ぬむれ文字選択"));
  EXPECT_EQ(arrow->Index(), INT32_MIN);
  w->Close();
}

}  // namespace
}  // namespace qx::test
