/*
 * App's class description is built once on first use with its two public members; File>Close
 * closes window 0 and reports the command handled; globals::App fetches the registered application
 * object as an App.
 */
#include "app/app_object.h"

#include "gui/framework_run.h"
#include "gui/window.h"

namespace app {

using namespace qx;

const ClassInfo& App::staticClass() {
  static ClassInfo* cls = [] {
    auto* c = new ClassInfo("App", &Application::staticClass());
    c->members = {{"_FileClose_Action", "%b%", {{"__Scope", "Public"}}},
                  {"Constructor", "%%", {{"__Scope", "Public"}}}};
    return c;
  }();
  return *cls;
}

App::App() : Application(staticClass()) {}

bool App::_FileClose_Action() {
  WindowAt(0)->Close();
  return true;
}

void App::Constructor() {}

namespace globals {
Ref<app::App> App() { return checkedCast<app::App>(_GetAppObject()); }
}  // namespace globals

}  // namespace app
