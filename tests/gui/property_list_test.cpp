// Reading serialized property lists by the declared type of each property.
#include "gui/property_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/window1_property_lists.h"
#include "gui/canvas.h"
#include "gui/label.h"
#include "gui/popup_arrow.h"
#include "gui/property_support.h"
#include "gui/text_area.h"
#include "gui_test_support.h"
#include "runtime/exception.h"

namespace qx::test {
namespace {

namespace lists = app::window1_lists;

// An object with one property of each type a list can carry, and one it cannot.
class Probe : public Object {
 public:
  // Each Probe carries the class info below, so its properties are found by name.
  Probe() : Object(staticClass()) {}
  // Built once, on the first call, and not added to ClassRegistry; Size is declared Single, a type
  // that a list cannot carry.
  static const ClassInfo& staticClass() {
    static const ClassInfo& cls = []() -> const ClassInfo& {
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
  // Holds the five properties' values; an unset Count reads as 0, as the later tests check.
  StoredProperties stored_;
};

using GuiPropertyListTest = GuiTest;

// One entry in raw bytes, the property it sets, and the value that must read back.
struct ValueCase {
  const char* what;
  std::string bytes;
  const char* property;
  PropertyValue expected;
};

// Int32 takes four bytes, big-endian: 00 00 02 03 is 2×256+3 = 515, and 80 00 00 00 is INT32_MIN.
// Boolean takes one byte and Color takes three in RGB order. String takes a four-byte byte count
// and then that many bytes: 0x15 = 21 for seven three-byte characters. The last case shows that
// names match in any case.
TEST_F(GuiPropertyListTest, ReadsEachTypeByItsDeclaredWidth) {
  // Each std::string is given its length so that the zero bytes inside the literal are kept.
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
    // A fresh Probe for each case keeps one case's values out of the next.
    auto probe = make<Probe>();
    _SetProperties(*probe, String::fromBytes(c.bytes, Encodings::UTF8));
    EXPECT_EQ(getProperty(*probe, c.property), c.expected);
  }
}

// Each case must raise: a name the class does not declare, a Single property, a Boolean byte of 2,
// an empty name before the space, a name with no space or value, and a string count far past the
// three bytes that follow.
TEST_F(GuiPropertyListTest, RejectsWhatTheClassDoesNotDeclareOrAListCannotCarry) {
  const std::pair<const char*, std::string> cases[] = {
      {"unknown name", std::string("Colour \x00\x00\x00", 10)},
      {"Single type", std::string("Size \x00\x00\x00\x00", 9)},
      {"Boolean neither 0 nor 1", std::string("Flag \x02", 6)},
      {"empty name", std::string(" \x01", 2)},
      {"name without a value", "Count"},
      {"String count beyond the end", std::string("Caption \xFF\xFF\xFF\xFF"
                                                  "abc",
                                                  15)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    auto probe = make<Probe>();
    EXPECT_THROW(_SetProperties(*probe, String::fromBytes(bytes, Encodings::UTF8)), Raised);
  }
}

// The full list is Count (6+4 = 10 bytes), Flag (5+1 = 6), Tint (5+3 = 8) and Caption (8+4+9 =
// 21), 45 bytes in all, so the entries end after bytes 10, 16 and 24.
TEST_F(GuiPropertyListTest, AListCutShortAtAnyByteIsRejectedAndChangesNothing) {
  std::string full = PropertyListBuilder()
                         .int32("Count", 42)
                         .boolean("Flag", true)
                         .color("Tint", 0x123456)
                         .string("Caption", "日本語")
                         .bytes();
  // Tries every proper prefix from one byte up to one byte short of the whole list; the empty list
  // has its own test.
  for (std::size_t cut = 1; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto probe = make<Probe>();
    // The cut copy lives in its own buffer, so reading past it is caught by ASan.
    String list = String::fromBytes(full.substr(0, cut), Encodings::UTF8);
    // A cut at 10, 16 or 24 leaves only whole entries, which must read without error.
    bool endsOnEntry = cut == 10 || cut == 16 || cut == 24;
    if (endsOnEntry) {
      EXPECT_NO_THROW(_SetProperties(*probe, list));
    } else {
      // Any other cut must raise and leave Count at 0, even from cut 11 on, where Count's whole
      // entry lies before the cut.
      EXPECT_THROW(_SetProperties(*probe, list), Raised);
      EXPECT_EQ(getProperty(*probe, "Count"), PropertyValue(std::int32_t{0}));
    }
  }
  // The uncut list reads through to the last byte of the Caption text.
  auto probe = make<Probe>();
  _SetProperties(*probe, String::fromBytes(full, Encodings::UTF8));
  EXPECT_EQ(getProperty(*probe, "Caption"), PropertyValue(String("日本語")));
}

// An empty String and a default String are both accepted and set nothing; a null target raises
// even with an empty list.
TEST_F(GuiPropertyListTest, AnEmptyListDoesNothing) {
  auto probe = make<Probe>();
  _SetProperties(*probe, String(""));
  _SetProperties(*probe, String());
  EXPECT_EQ(getProperty(*probe, "Count"), PropertyValue(std::int32_t{0}));
  EXPECT_THROW(_SetProperties(Ref<Object>(), String("")), Raised);
}

// One entry of a list as a table row: the property's name, its declared type,
// and its value as written (Int32 in decimal, Boolean as true or false, Color
// as #RRGGBB, String as its text).
struct Row {
  const char* name;
  PropertyType type;
  std::string value;
};

// Short names for the four types that the rows use.
constexpr PropertyType kInt32 = PropertyType::Int32, kBoolean = PropertyType::Boolean, kColor = PropertyType::Color,
                       kString = PropertyType::String;

// The bytes of one row in the list format, written by the tests' own builder.
std::string encodeRow(const Row& row) {
  // Encodes one row with the builder, apart from the framework's reader, so the lists are checked
  // against the tables.
  PropertyListBuilder entry;
  switch (row.type) {
    case PropertyType::Int32: {
      // The decimal text is read with stoll; a value outside the Int32 range is reported as a test
      // failure.
      const long long value = std::stoll(row.value);
      EXPECT_TRUE(value >= INT32_MIN && value <= INT32_MAX) << row.name;
      entry.int32(row.name, static_cast<std::int32_t>(value));
      break;
    }
    case PropertyType::Boolean:
      EXPECT_TRUE(row.value == "true" || row.value == "false") << row.name;
      entry.boolean(row.name, row.value == "true");
      break;
    case PropertyType::Color:
      // Only the "#RRGGBB" form is accepted; the six hex digits after '#' become the 24-bit value,
      // so "#3C407D" gives 0x3C407D.
      EXPECT_TRUE(row.value.size() == 7 && row.value[0] == '#') << row.name;
      entry.color(row.name, static_cast<std::uint32_t>(std::stoul(row.value.substr(1), nullptr, 16)));
      break;
    case PropertyType::String:
      entry.string(row.name, row.value);
      break;
    // Any other type fails the test, and the row adds no bytes.
    default:
      ADD_FAILURE() << row.name << ": a list carries no such type";
  }
  return entry.bytes();
}

// Each list must equal its rows' encodings joined in order. The class registered under that name
// must then read one entry per row, with the row's declared type.
TEST_F(GuiPropertyListTest, EveryListOfTheMainWindowIsItsTableByteForByte) {
  struct ListCase {
    const char* className;
    const std::string& list;
    std::vector<Row> rows;
  };
  // Rows follow the order of the entries in the list; "-2147483648" is INT32_MIN.
  const ListCase cases[] = {
      {"Window",
       lists::windowList(),
       {
           {"Placement", kInt32, "0"},
           {"Width", kInt32, "515"},
           {"Height", kInt32, "130"},
           {"MinWidth", kInt32, "400"},
           {"MinHeight", kInt32, "130"},
           {"MaxWidth", kInt32, "32000"},
           {"MaxHeight", kInt32, "32000"},
           {"Frame", kInt32, "0"},
           {"Composite", kBoolean, "true"},
           {"HasBackColor", kBoolean, "true"},
           {"BackColor", kColor, "#FFFFFF"},
           {"Title", kString, "Quelba Checker"},
           {"Visible", kBoolean, "true"},
           {"FullScreen", kBoolean, "false"},
           {"MenuBarVisible", kBoolean, "true"},
           {"CloseButton", kBoolean, "true"},
           {"Resizeable", kBoolean, "true"},
           {"LiveResize", kBoolean, "true"},
           {"MaximizeButton", kBoolean, "false"},
           {"MinimizeButton", kBoolean, "true"},
           {"MacProcID", kInt32, "0"},
       }},
      {"TextArea",
       lists::textArea1List(),
       {
           {"Name", kString, "TextArea1"},
           {"Index", kInt32, "-2147483648"},
           {"Left", kInt32, "10"},
           {"Top", kInt32, "54"},
           {"Width", kInt32, "495"},
           {"Height", kInt32, "54"},
           {"LockLeft", kBoolean, "true"},
           {"LockTop", kBoolean, "true"},
           {"LockRight", kBoolean, "true"},
           {"LockBottom", kBoolean, "true"},
           {"TabPanelIndex", kInt32, "0"},
           {"TabIndex", kInt32, "0"},
           {"TabStop", kBoolean, "true"},
           {"Border", kBoolean, "false"},
           {"Multiline", kBoolean, "true"},
           {"ScrollbarHorizontal", kBoolean, "false"},
           {"ScrollbarVertical", kBoolean, "false"},
           {"Styled", kBoolean, "true"},
           {"UseFocusRing", kBoolean, "false"},
           {"TextColor", kColor, "#7F7F7F"},
           {"BackColor", kColor, "#FFFFFF"},
           {"Enabled", kBoolean, "true"},
           {"Format", kString, ""},
           {"Visible", kBoolean, "true"},
           {"HelpTag", kString, ""},
           {"AutoDeactivate", kBoolean, "true"},
           {"HideSelection", kBoolean, "true"},
           {"TextFont", kString, "Lucida Grande"},
           {"Bold", kBoolean, "false"},
           {"Italic", kBoolean, "false"},
           {"Underline", kBoolean, "false"},
           {"Text", kString, ""},
           {"Mask", kString, ""},
           {"ReadOnly", kBoolean, "true"},
           {"LimitText", kInt32, "0"},
           {"AcceptTabs", kBoolean, "false"},
           {"Alignment", kInt32, "0"},
           {"AutomaticallyCheckSpelling", kBoolean, "false"},
           {"DataSource", kString, ""},
           {"DataField", kString, ""},
       }},
      {"Canvas",
       lists::canvas1List(),
       {
           {"Name", kString, "Canvas1"},
           {"Index", kInt32, "-2147483648"},
           {"Left", kInt32, "10"},
           {"Top", kInt32, "9"},
           {"Width", kInt32, "32"},
           {"Height", kInt32, "32"},
           {"LockLeft", kBoolean, "true"},
           {"LockTop", kBoolean, "true"},
           {"LockRight", kBoolean, "false"},
           {"LockBottom", kBoolean, "false"},
           {"TabPanelIndex", kInt32, "0"},
           {"TabIndex", kInt32, "1"},
           {"TabStop", kBoolean, "true"},
           {"Visible", kBoolean, "true"},
           {"HelpTag", kString, ""},
           {"AutoDeactivate", kBoolean, "true"},
           {"Enabled", kBoolean, "true"},
           {"UseFocusRing", kBoolean, "true"},
           {"AcceptFocus", kBoolean, "false"},
           {"AcceptTabs", kBoolean, "false"},
           {"DoubleBuffer", kBoolean, "false"},
           {"EraseBackground", kBoolean, "true"},
           {"InitialParent", kString, ""},
       }},
      {"Label",
       lists::label1List(),
       {
           {"Name", kString, "Label1"},
           {"Index", kInt32, "-2147483648"},
           {"Left", kInt32, "49"},
           {"Top", kInt32, "9"},
           {"Width", kInt32, "446"},
           {"Height", kInt32, "32"},
           {"LockLeft", kBoolean, "true"},
           {"LockTop", kBoolean, "true"},
           {"LockRight", kBoolean, "true"},
           {"LockBottom", kBoolean, "false"},
           {"TabPanelIndex", kInt32, "0"},
           {"TabIndex", kInt32, "2"},
           {"Text", kString, "ドラッグ＆ドロップしてください。"},
           {"TextAlign", kInt32, "0"},
           {"TextColor", kColor, "#3C407D"},
           {"Multiline", kBoolean, "false"},
           {"Enabled", kBoolean, "true"},
           {"Visible", kBoolean, "true"},
           {"Selectable", kBoolean, "false"},
           {"Transparent", kBoolean, "false"},
           {"HelpTag", kString, ""},
           {"AutoDeactivate", kBoolean, "true"},
           {"TextFont", kString, "Lucida Grande"},
           {"Bold", kBoolean, "false"},
           {"Italic", kBoolean, "false"},
           {"Underline", kBoolean, "false"},
           {"DataSource", kString, ""},
           {"DataField", kString, ""},
           {"InitialParent", kString, ""},
       }},
      {"PopupArrow",
       lists::popupArrow1List(),
       {
           {"Name", kString, "PopupArrow1"},
           {"Index", kInt32, "-2147483648"},
           {"Left", kInt32, "501"},
           {"Top", kInt32, "8"},
           {"Width", kInt32, "10"},
           {"Height", kInt32, "10"},
           {"LockLeft", kBoolean, "false"},
           {"LockTop", kBoolean, "true"},
           {"LockRight", kBoolean, "true"},
           {"LockBottom", kBoolean, "false"},
           {"TabPanelIndex", kInt32, "0"},
           {"TabIndex", kInt32, "3"},
           {"TabStop", kBoolean, "true"},
           {"InitialParent", kString, ""},
           {"Visible", kBoolean, "true"},
           {"HelpTag", kString, "ぬむれ文字選択"},
           {"AutoDeactivate", kBoolean, "true"},
           {"Enabled", kBoolean, "true"},
           {"Facing", kInt32, "0"},
       }},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.className);
    std::string expected;
    std::string firstDifference;
    for (const Row& row : c.rows) {
      const std::string bytes = encodeRow(row);
      // Names the first row whose bytes differ from the list at the same offset. The size check
      // comes first because std::string::compare throws std::out_of_range when its offset is past
      // the end.
      if (firstDifference.empty() &&
          (expected.size() > c.list.size() || c.list.compare(expected.size(), bytes.size(), bytes) != 0))
        firstDifference = std::string("first row that differs: ") + row.name;
      expected += bytes;
    }
    EXPECT_EQ(c.list, expected) << firstDifference;
    // The framework's class reads each entry by the type the row gives.
    const ClassInfo* cls = ClassRegistry::instance().find(c.className);
    ASSERT_NE(cls, nullptr);
    const auto entries = readPropertyList(*cls, c.list);
    // Asserted before the loop, so indexing the rows by each entry's position stays in range.
    ASSERT_EQ(entries.size(), c.rows.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(entries[i].property->type, c.rows[i].type) << c.rows[i].name;
  }
}

// makeCheckerLikeWindow applies the window list in Layout and each control's list in
// CreateControls, so the table values show on the objects and on their Qt widgets.
TEST_F(GuiPropertyListTest, TheWindowListSetsTheWindow) {
  auto w = makeCheckerLikeWindow();
  EXPECT_EQ(w->Width(), 515);
  EXPECT_EQ(w->Height(), 130);
  EXPECT_EQ(w->MinWidth(), 400);
  EXPECT_EQ(w->MaxHeight(), 32000);
  EXPECT_EQ(w->Title(), String("Quelba Checker"));
  EXPECT_EQ(w->widget()->windowTitle(), QString("Quelba Checker"));
  EXPECT_TRUE(w->widget()->isVisible());
  // MaximizeButton false in the list leaves the maximize hint off the Qt window.
  EXPECT_FALSE(w->widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(getProperty(*w, "MacProcID"), PropertyValue(std::int32_t{0}));
  EXPECT_EQ(getProperty(*w, "Composite"), PropertyValue(true));

  auto label = checkedCast<Label>(w->_ControlByName("Label1"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->Text(), String("ドラッグ＆ドロップしてください。"));
  EXPECT_EQ(label->TextColor(), Color{0x3C407D});
  // Looked up in lower case, which works because control names match in any case; HelpTag shows as
  // the widget's tool tip, and Index keeps INT32_MIN.
  auto arrow = checkedCast<PopupArrow>(w->_ControlByName("popuparrow1"));
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->widget()->toolTip(), QString("ぬむれ文字選択"));
  EXPECT_EQ(arrow->Index(), INT32_MIN);
  // Closes the window before the fixture's teardown releases framework state and counts live
  // objects.
  w->Close();
}

}  // namespace
}  // namespace qx::test
