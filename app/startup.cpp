#include "app/startup.h"

#include "app/app_object.h"
#include "app/file_types1.h"
#include "app/main_menu_bar.h"
#include "app/plugin_entries.h"
#include "app/regex_zqv_general.h"
#include "app/window1.h"
#include "gui/file_type.h"
#include "gui/framework_run.h"
#include "gui/popup_arrow.h"
#include "runtime/delegate.h"

namespace app {

using namespace qx;

void _BuildClassDescriptions() {
  ClassRegistry& registry = ClassRegistry::instance();
  // The framework's own classes are known once the runtime has started; of
  // the built-in plug-in controls this framework has the arrow.
  registry.add(PopupArrow::staticClass());
  registry.add(FileType::staticClass());
  // The plug-in classes the application wraps, as far as their plug-ins are
  // loaded; an absent plug-in leaves its classes out.
  for (const char* name : {"CFObjectZQV", "CFStringZQV", "CFMutableStringZQV", "CFDictionaryZQV", "RegExZQV"}) {
    if (const ClassInfo* cls = registry.find(name)) registry.add(*cls);
  }
  registry.add(MainMenuBar::staticClass());
  registry.add(App::staticClass());
  registry.add(Window1::staticClass());
}

void _InitFileTypes() { FileTypes1::_Initialize(); }

void _NewAppInstance() {
  auto application = make<App>();
  application->Constructor();
  application->setMenuBar(globals::MainMenuBar());
  _RuntimeRegisterAppObject(application);
}

void _ApplicationAddMenuHandlers() {
  Ref<App> application = globals::App();
  Ref<App> target = globals::App();
  auto handler = make<MenuHandler>(
      *target, [](Object& o) { return static_cast<App&>(o)._FileClose_Action(); }, "(  ) as Boolean");
  application->_AddMenuHandler(String("FileClose"), handler);
}

void _MakeDefaultView() { (void)globals::Window1(); }

void _Startup() {
  _RuntimeInitExternalClasses();
  entries::_InitPluginEntrypoints();
  _InitFileTypes();
  _NewAppInstance();
  _ApplicationAddMenuHandlers();
  _MakeDefaultView();
}

void _Main() {
  try {
    {
      auto helper = make<Delegate<Ref<Object>(void*, void*)>>(
          [](void* function, void* argument) { return _CallFunctionWithExceptionHandling(function, argument); },
          "( Ptr, Ptr ) as Object");
      _RuntimeSetExceptionHelper(
          [helper](void* function, void* argument) { return helper->invoke(function, argument); });
    }
    {
      auto startup = make<Delegate<void()>>([] { _Startup(); }, "(  )");
      _RunFrameworkInitialization([startup] { startup->invoke(); });
    }
    _RuntimeRun();
  } catch (const Raised& raised) {
    _UnhandledException(raised.exception());
  } catch (const std::exception& e) {
    auto failure = make<RuntimeException>();
    failure->Message = String(e.what());
    _UnhandledException(failure);
  }
}

void _ReleaseModuleObjects() {
  _RuntimeReleaseFrameworkLists();
  FileTypes1::pUnknownDocument.reset();
  globals::releaseMainMenuBar();
  RegExZQVGeneral::r__Exit();
}

int run(int argc, char** argv) {
  RuntimeInit(argc, argv);
  _BuildClassDescriptions();
  _Main();
  _ReleaseModuleObjects();
  return RuntimeExit();
}

}  // namespace app
