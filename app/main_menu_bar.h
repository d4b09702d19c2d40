// MainMenuBar: File (Close, Quit) and an empty Help menu.
#pragma once

#include "gui/menu_item.h"
#include "runtime/object.h"

namespace app {

class MainMenuBar : public qx::MenuBar {
 public:
  MainMenuBar();
  static const qx::ClassInfo& staticClass();

  virtual void Constructor();
  virtual void Untitled0();  // the File menu
  virtual void Untitled1();  // the Help menu
};

namespace globals {
// The single MainMenuBar, made on the first request.
qx::Ref<app::MainMenuBar> MainMenuBar();
// Releases the single instance at the end of the run.
void releaseMainMenuBar();
}  // namespace globals

}  // namespace app
