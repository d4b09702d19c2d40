// Menus: shortcuts, the bar in the window, dispatch by item name, the quit item.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "gui/application.h"
#include "gui/framework_run.h"
#include "gui/menu_item.h"
#include "gui_test_support.h"

namespace qx::test {
namespace {

// Unregisters the Application before the base TearDown counts live objects, so the runtime's hold
// on it is not counted as left alive.
class GuiMenuTest : public GuiTest {
 protected:
  void TearDown() override {
    _RuntimeRegisterAppObject(nullptr);
    GuiTest::TearDown();
  }

  // File (Close Cmd+W, Quit Cmd+Q) and an empty Help, as the checker builds them.
  static Ref<MenuBar> checkerBar() {
    // Close and Quit are placed under File by looking it up with Child("FileMenu") after it has
    // been appended to the bar.
    auto bar = make<MenuBar>();
    auto file = make<MenuItem>();
    file->Constructor();
    file->setName("FileMenu");
    file->setText("File");
    bar->Append(file);
    auto close = make<MenuItem>();
    close->Constructor();
    close->setName("FileClose");
    close->setText("Close");
    close->setKeyboardShortcut("Cmd+W");
    bar->Child("FileMenu")->Append(close);
    auto quit = make<QuitMenuItem>();
    quit->Constructor();
    quit->setName("FileQuit");
    quit->setText("Quit");
    quit->setKeyboardShortcut("Cmd+Q");
    bar->Child("FileMenu")->Append(quit);
    auto help = make<MenuItem>();
    help->setName("HelpMenu");
    help->setText("Help");
    bar->Append(help);
    return bar;
  }
};

// Cmd maps to Qt's CTRL, Ctrl maps to META and Option maps to ALT, and a bare key gets CTRL;
// modifier names ignore case. An empty text, a trailing plus, an unknown modifier or an unknown
// key each give an empty sequence.
TEST_F(GuiMenuTest, ShortcutTextsBecomeQtKeySequences) {
  const std::pair<const char*, QKeySequence> cases[] = {
      {"Cmd+W", QKeySequence(Qt::CTRL | Qt::Key_W)},
      {"Cmd+Q", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"cmd+shift+Z", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
      {"Option+Cmd+F1", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_F1)},
      {"Ctrl+A", QKeySequence(Qt::META | Qt::Key_A)},
      {"W", QKeySequence(Qt::CTRL | Qt::Key_W)},
      {"", QKeySequence()},
      {"Cmd+", QKeySequence()},
      {"Hyper+W", QKeySequence()},
      {"Cmd+NoSuchKey", QKeySequence()},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(shortcutFromText(text), expected);
  }
}

// Names match without regard to case. A missing child gives a null reference, while an index past
// the end or a null item raises.
TEST_F(GuiMenuTest, ItemsAreFoundByNameAndIndex) {
  auto bar = checkerBar();
  EXPECT_EQ(bar->Count(), 2);
  auto file = bar->Child("filemenu");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Count(), 2);
  EXPECT_EQ(file->Item(0)->Name(), String("FileClose"));
  EXPECT_TRUE(checkedCast<QuitMenuItem>(file->Item(1)));
  EXPECT_FALSE(bar->Child("EditMenu"));
  EXPECT_THROW(file->Item(2), Raised);
  EXPECT_THROW(file->Append(nullptr), Raised);
  EXPECT_EQ(bar->Child("HelpMenu")->Count(), 0);
}

// A window constructed after the Application is registered shows the Application's bar as its Qt
// menu bar, with one action per top-level item.
TEST_F(GuiMenuTest, TheApplicationsBarShowsInTheWindowAndDispatchesByName) {
  auto app = make<Application>();
  app->setMenuBar(checkerBar());
  _RuntimeRegisterAppObject(app);
  auto w = make<RecordingWindow>();
  w->Constructor();

  auto* qtBar = qobject_cast<QMenuBar*>(w->widget()->menuWidget());
  ASSERT_NE(qtBar, nullptr);
  QList<QAction*> menus = qtBar->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), QString("File"));
  EXPECT_EQ(menus[1]->text(), QString("Help"));
  QMenu* fileMenu = menus[0]->menu();
  ASSERT_EQ(fileMenu->actions().size(), 2);
  QAction* close = fileMenu->actions()[0];
  EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));

  // The handler reads calls and answer by reference, so setting answer to false later changes what
  // the handler returns.
  int calls = 0;
  bool answer = true;
  app->_AddMenuHandler("FileClose", make<MenuHandler>(*app, [&](Object&) { ++calls; return answer; }, "(  ) as Boolean"));
  close->trigger();
  EXPECT_EQ(calls, 1);
  // _HandleMenuCommand returns the handler's answer and matches the name in any case; a name with
  // no handler gives false.
  EXPECT_TRUE(app->_HandleMenuCommand("fileclose"));
  EXPECT_FALSE(app->_HandleMenuCommand("FileOpen"));
  answer = false;
  EXPECT_FALSE(app->_HandleMenuCommand("FileClose"));

  // The quit item closes the windows and quits when no handler takes it.
  fileMenu->actions()[1]->trigger();
  EXPECT_EQ(w->events.back(), "Close");
  EXPECT_EQ(WindowCount(), 0);
  // Returns at once because the quit item has already asked to quit.
  _RuntimeRun();  // quit was asked for: returns at once
}

// The handler raises while its item is triggered, before any loop runs; _RuntimeRun is expected to
// rethrow that exception.
TEST_F(GuiMenuTest, AHandlerThatRaisesEndsTheLoopWithItsException) {
  auto app = make<Application>();
  app->setMenuBar(checkerBar());
  _RuntimeRegisterAppObject(app);
  app->_AddMenuHandler("FileClose", make<MenuHandler>(*app, [](Object&) -> bool { raiseRuntime("broken"); }, "(  ) as Boolean"));
  auto w = make<RecordingWindow>();
  w->Constructor();
  auto* qtBar = qobject_cast<QMenuBar*>(w->widget()->menuWidget());
  qtBar->actions()[0]->menu()->actions()[0]->trigger();
  try {
    _RuntimeRun();
    ADD_FAILURE() << "the handler's exception was lost";
  } catch (const Raised& r) {
    EXPECT_EQ(r.exception()->Message, String("broken"));
  }
  // No quit was requested here, so the window is closed directly before teardown.
  w->Close();
}

}  // namespace
}  // namespace qx::test
