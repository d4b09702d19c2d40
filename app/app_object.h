// App: the application object, with the File>Close command.
#pragma once

#include "gui/application.h"
#include "gui/menu_item.h"
#include "runtime/object.h"

namespace app {

class App : public qx::Application {
 public:
  App();
  static const qx::ClassInfo& staticClass();

  // File>Close: closes the front-most window; the command is handled.
  virtual bool _FileClose_Action();
  virtual void Constructor();
};

namespace globals {
// The registered application object, cast to App.
qx::Ref<app::App> App();
}  // namespace globals

}  // namespace app
