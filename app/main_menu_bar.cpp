/*
 * Builds the application's menu bar as one shared instance. The first globals::MainMenuBar call
 * makes it and runs Constructor, which appends File (Close, Quit) and then Help.
 * releaseMainMenuBar drops it, so a later request would build a new one.
 */
#include "app/main_menu_bar.h"

#include "app/localized.h"

namespace app {

using namespace qx;

namespace {
Ref<MainMenuBar> gMainMenuBar;

template <class Item>
Ref<Item> makeItem(const char* name, const String& text, const char* shortcut) {
  auto item = make<Item>();
  item->Constructor();
  item->setName(name);
  item->setAutoEnable(true);
  item->setText(text);
  item->setKeyboardShortcut(shortcut);
  return item;
}
}  // namespace

const ClassInfo& MainMenuBar::staticClass() {
  static ClassInfo* cls = [] {
    auto* c = new ClassInfo("MainMenuBar.MainMenuBar", &MenuBar::staticClass());
    c->attributes = {{"__Scope", "Public"}};
    for (const char* name : {"Untitled0", "Untitled1", "Constructor"}) {
      c->members.push_back({name, "%%", {{"__Scope", "Public"}}});
    }
    return c;
  }();
  return *cls;
}

MainMenuBar::MainMenuBar() : MenuBar(staticClass()) {}

void MainMenuBar::Constructor() {
  Untitled0();
  Untitled1();
}

void MainMenuBar::Untitled0() {
  Append(makeItem<MenuItem>("FileMenu", Localized::kFile(), ""));
  // Child finds the File menu by the name set on the line above, so that menu must be appended
  // before its items.
  Child("FileMenu")->Append(makeItem<MenuItem>("FileClose", Localized::kFileClose(), "Cmd+W"));
  Child("FileMenu")->Append(makeItem<QuitMenuItem>("FileQuit", String("Quit"), "Cmd+Q"));
}

void MainMenuBar::Untitled1() { Append(makeItem<MenuItem>("HelpMenu", Localized::kHelp(), "")); }

namespace globals {

Ref<app::MainMenuBar> MainMenuBar() {
  // Constructor runs only on the call that makes the instance; later calls share it.
  if (!gMainMenuBar) {
    gMainMenuBar = make<app::MainMenuBar>();
    gMainMenuBar->Constructor();
  }
  return gMainMenuBar;
}

void releaseMainMenuBar() { gMainMenuBar.reset(); }

}  // namespace globals
}  // namespace app
