#include "gui_test_support.h"

#include <QApplication>
#include <QCoreApplication>

#include "gui/control.h"
#include "gui/framework_run.h"
#include "gui/property_list.h"
#include "gui/label.h"
#include "gui/text_area.h"

namespace qx::test {

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    qtApp_ = new QApplication(argc, argv);
    // No plug-in folder: the tests load none.
    RuntimeInit(argc, argv, "/nonexistent-plugin-folder");
  }
  void TearDown() override {
    RuntimeExit();
    delete qtApp_;
  }

 private:
  QApplication* qtApp_ = nullptr;
};

[[maybe_unused]] auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

void appendBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

PropertyListBuilder& PropertyListBuilder::int32(const std::string& name, std::int32_t value) {
  bytes_ += name + ' ';
  appendBigEndian(bytes_, static_cast<std::uint32_t>(value));
  return *this;
}

PropertyListBuilder& PropertyListBuilder::boolean(const std::string& name, bool value) {
  bytes_ += name + ' ';
  bytes_.push_back(value ? '\x01' : '\x00');
  return *this;
}

PropertyListBuilder& PropertyListBuilder::color(const std::string& name, std::uint32_t rgb) {
  bytes_ += name + ' ';
  bytes_.push_back(static_cast<char>((rgb >> 16) & 0xFF));
  bytes_.push_back(static_cast<char>((rgb >> 8) & 0xFF));
  bytes_.push_back(static_cast<char>(rgb & 0xFF));
  return *this;
}

PropertyListBuilder& PropertyListBuilder::string(const std::string& name, const std::string& utf8) {
  bytes_ += name + ' ';
  appendBigEndian(bytes_, static_cast<std::uint32_t>(utf8.size()));
  bytes_ += utf8;
  return *this;
}

String mainWindowList() {
  return PropertyListBuilder()
      .int32("Placement", 0).int32("Width", 515).int32("Height", 130).int32("MinWidth", 400)
      .int32("MinHeight", 130).int32("MaxWidth", 32000).int32("MaxHeight", 32000).int32("Frame", 0)
      .boolean("Composite", true).boolean("HasBackColor", true).color("BackColor", 0xFFFFFF)
      .string("Title", "Quelba Checker").boolean("Visible", true).boolean("FullScreen", false)
      .boolean("MenuBarVisible", true).boolean("CloseButton", true).boolean("Resizeable", true)
      .boolean("LiveResize", true).boolean("MaximizeButton", false).boolean("MinimizeButton", true)
      .int32("MacProcID", 0)
      .list();
}

String textAreaList() {
  return PropertyListBuilder()
      .string("Name", "TextArea1").int32("Index", INT32_MIN).int32("Left", 10).int32("Top", 54)
      .int32("Width", 495).int32("Height", 54).boolean("LockLeft", true).boolean("LockTop", true)
      .boolean("LockRight", true).boolean("LockBottom", true).int32("TabPanelIndex", 0).int32("TabIndex", 0)
      .boolean("TabStop", true).boolean("Border", false).boolean("Multiline", true)
      .boolean("ScrollbarHorizontal", false).boolean("ScrollbarVertical", false).boolean("Styled", true)
      .boolean("UseFocusRing", false).color("TextColor", 0x7F7F7F).color("BackColor", 0xFFFFFF)
      .boolean("Enabled", true).string("Format", "").boolean("Visible", true).string("HelpTag", "")
      .boolean("AutoDeactivate", true).boolean("HideSelection", true).string("TextFont", "Lucida Grande")
      .boolean("Bold", false).boolean("Italic", false).boolean("Underline", false).string("Text", "")
      .string("Mask", "").boolean("ReadOnly", true).int32("LimitText", 0).boolean("AcceptTabs", false)
      .int32("Alignment", 0).boolean("AutomaticallyCheckSpelling", false).string("DataSource", "")
      .string("DataField", "")
      .list();
}

String canvasList() {
  return PropertyListBuilder()
      .string("Name", "Canvas1").int32("Index", INT32_MIN).int32("Left", 10).int32("Top", 9)
      .int32("Width", 32).int32("Height", 32).boolean("LockLeft", true).boolean("LockTop", true)
      .boolean("LockRight", false).boolean("LockBottom", false).int32("TabPanelIndex", 0).int32("TabIndex", 1)
      .boolean("TabStop", true).boolean("Visible", true).string("HelpTag", "").boolean("AutoDeactivate", true)
      .boolean("Enabled", true).boolean("UseFocusRing", true).boolean("AcceptFocus", false)
      .boolean("AcceptTabs", false).boolean("DoubleBuffer", false).boolean("EraseBackground", true)
      .string("InitialParent", "")
      .list();
}

String labelList() {
  return PropertyListBuilder()
      .string("Name", "Label1").int32("Index", INT32_MIN).int32("Left", 49).int32("Top", 9)
      .int32("Width", 446).int32("Height", 32).boolean("LockLeft", true).boolean("LockTop", true)
      .boolean("LockRight", true).boolean("LockBottom", false).int32("TabPanelIndex", 0).int32("TabIndex", 2)
      .string("Text", "ドラッグ＆ドロップしてください。").int32("TextAlign", 0).color("TextColor", 0x3C407D)
      .boolean("Multiline", false).boolean("Enabled", true).boolean("Visible", true)
      .boolean("Selectable", false).boolean("Transparent", false).string("HelpTag", "")
      .boolean("AutoDeactivate", true).string("TextFont", "Lucida Grande").boolean("Bold", false)
      .boolean("Italic", false).boolean("Underline", false).string("DataSource", "")
      .string("DataField", "").string("InitialParent", "")
      .list();
}

String popupArrowList() {
  return PropertyListBuilder()
      .string("Name", "PopupArrow1").int32("Index", INT32_MIN).int32("Left", 501).int32("Top", 8)
      .int32("Width", 10).int32("Height", 10).boolean("LockLeft", false).boolean("LockTop", true)
      .boolean("LockRight", true).boolean("LockBottom", false).int32("TabPanelIndex", 0).int32("TabIndex", 3)
      .boolean("TabStop", true).string("InitialParent", "").boolean("Visible", true)
      .string("HelpTag", "ぬむれ文字選択").boolean("AutoDeactivate", true).boolean("Enabled", true)
      .int32("Facing", 0)
      .list();
}

void releaseFrameworkState() {
  releaseWindowLists();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void GuiTest::SetUp() { liveAtStart_ = Object::liveObjects(); }

void GuiTest::TearDown() {
  releaseFrameworkState();
  (void)takeHandlerException();
  EXPECT_EQ(Object::liveObjects(), liveAtStart_) << "framework objects left alive";
}

const ClassInfo& RecordingWindow::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("RecordingWindow", &Window::staticClass());
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

RecordingWindow::RecordingWindow() : Window(staticClass()) {}

void RecordingWindow::Layout() {
  events.push_back("Layout");
  if (onLayout) onLayout(*this);
}

void RecordingWindow::CreateControls() {
  events.push_back("CreateControls");
  if (onCreateControls) onCreateControls(*this);
}

void RecordingWindow::Event_Close() {
  events.push_back("Close");
  if (quitOnClose) Quit(0);
}

void RecordingWindow::Event_DropObject(const Ref<DragItem>& item, std::int32_t) {
  events.push_back("DropObject");
  drops.push_back(item);
  if (onDrop) onDrop(item);
}

Ref<RecordingWindow> makeCheckerLikeWindow() {
  auto w = make<RecordingWindow>();
  w->onLayout = [](RecordingWindow& self) { _SetProperties(self, mainWindowList()); };
  w->onCreateControls = [](RecordingWindow& self) {
    struct Made { const char* cls; const char* name; String list; };
    for (const Made& m : {Made{"TextArea", "TextArea1", textAreaList()}, Made{"Canvas", "Canvas1", canvasList()},
                          Made{"Label", "Label1", labelList()}, Made{"PopupArrow", "PopupArrow1", popupArrowList()}}) {
      Ref<RectControl> c = self.__New(m.cls);
      c->Constructor();
      self._AddControl(m.name, c);
      Ref<RectControl> again = self._ControlByName(m.name);
      if (auto t = checkedCast<TextArea>(again)) { t->font().setTextSize(18.0f); t->font().setTextUnit(0); }
      if (auto l = checkedCast<Label>(again)) { l->font().setTextSize(13.0f); l->font().setTextUnit(0); }
      _SetProperties(again, m.list);
    }
  };
  w->Constructor();
  return w;
}

}  // namespace qx::test
