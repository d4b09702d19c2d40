/*
 * Brings up one QApplication and the framework runtime for the whole test executable through a
 * googletest global environment, and shuts them down in the reverse order. PropertyListBuilder
 * appends entries in the list format: the name, one space, then a value whose width is fixed by
 * its type, with integers written big-endian. GuiTest takes the live framework object count in
 * SetUp. After releasing framework state and running deferred deletions, TearDown expects that
 * same count. RecordingWindow logs each event by name before calling an optional hook, and
 * makeCheckerLikeWindow uses those hooks to apply the main window's lists while the window is
 * constructed.
 */
#include "gui_test_support.h"

#include <QApplication>
#include <QCoreApplication>

#include "app/window1_property_lists.h"
#include "gui/control.h"
#include "gui/framework_run.h"
#include "gui/label.h"
#include "gui/property_list.h"
#include "gui/text_area.h"

namespace qx::test {

namespace {

namespace lists = app::window1_lists;

class GuiEnvironment : public ::testing::Environment {
 public:
  // argc and argv are static because QApplication keeps references to them for its whole lifetime,
  // which here spans every test.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    // The QApplication exists before RuntimeInit, and TearDown deletes it only after RuntimeExit.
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

// Registered during static initialization; googletest takes ownership of the environment and runs
// its SetUp before the first test.
[[maybe_unused]] auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Writes the most significant byte first, so 515 gives 00 00 02 03.
void appendBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

// A negative value keeps its two's-complement bits through the cast, so -1 is written as FF FF FF
// FF.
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

// Writes three bytes, red then green then blue; bits above the low 24 are dropped, so 0x123456
// gives 12 34 56.
PropertyListBuilder& PropertyListBuilder::color(const std::string& name, std::uint32_t rgb) {
  bytes_ += name + ' ';
  bytes_.push_back(static_cast<char>((rgb >> 16) & 0xFF));
  bytes_.push_back(static_cast<char>((rgb >> 8) & 0xFF));
  bytes_.push_back(static_cast<char>(rgb & 0xFF));
  return *this;
}

// The count is of UTF-8 bytes, not characters: "日本語" counts 9.
PropertyListBuilder& PropertyListBuilder::string(const std::string& name, const std::string& utf8) {
  bytes_ += name + ' ';
  appendBigEndian(bytes_, static_cast<std::uint32_t>(utf8.size()));
  bytes_ += utf8;
  return *this;
}

// The window lists are released first so that the objects they held can be deleted, and the
// pending deferred deletions are then delivered directly.
void releaseFrameworkState() {
  releaseWindowLists();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void GuiTest::SetUp() { liveAtStart_ = Object::liveObjects(); }

// Framework state is released before counting, so objects the framework still holds are not
// reported as left alive.
void GuiTest::TearDown() {
  releaseFrameworkState();
  (void)takeHandlerException();
  EXPECT_EQ(Object::liveObjects(), liveAtStart_) << "framework objects left alive";
}

// Built and registered once, on the first call, with Window's class as its parent; registration
// lets ClassRegistry find it by name.
const ClassInfo& RecordingWindow::staticClass() {
  static const ClassInfo& cls = []() -> const ClassInfo& {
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

// With quitOnClose set, closing also calls Quit(0), which lets a run end when its window closes.
void RecordingWindow::Event_Close() {
  events.push_back("Close");
  if (quitOnClose) Quit(0);
}

// The action argument is ignored; each item is kept in drops so a test can inspect it after the
// event.
void RecordingWindow::Event_DropObject(const Ref<DragItem>& item, std::int32_t) {
  events.push_back("DropObject");
  drops.push_back(item);
  if (onDrop) onDrop(item);
}

// Both hooks are installed before Constructor, because callers look up the four controls as soon
// as this returns.
Ref<RecordingWindow> makeCheckerLikeWindow() {
  auto w = make<RecordingWindow>();
  w->onLayout = [](RecordingWindow& self) { _SetProperties(self, String(lists::windowList())); };
  w->onCreateControls = [](RecordingWindow& self) {
    struct Made {
      const char* cls;
      const char* name;
      const std::string& list;
    };
    for (const Made& m :
         {Made{"TextArea", "TextArea1", lists::textArea1List()}, Made{"Canvas", "Canvas1", lists::canvas1List()},
          Made{"Label", "Label1", lists::label1List()}, Made{"PopupArrow", "PopupArrow1", lists::popupArrow1List()}}) {
      // Each control is created by class name, added under its name, and then fetched again by
      // that name, so its list is applied to the control the window actually holds.
      Ref<RectControl> c = self.__New(m.cls);
      c->Constructor();
      self._AddControl(m.name, c);
      Ref<RectControl> again = self._ControlByName(m.name);
      // Font size and unit are set before the control's list is applied.
      if (auto t = checkedCast<TextArea>(again)) {
        t->font().setTextSize(18.0f);
        t->font().setTextUnit(0);
      }
      if (auto l = checkedCast<Label>(again)) {
        l->font().setTextSize(13.0f);
        l->font().setTextUnit(0);
      }
      _SetProperties(again, String(m.list));
    }
  };
  w->Constructor();
  return w;
}

}  // namespace qx::test
