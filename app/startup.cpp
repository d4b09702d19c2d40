#include "app/startup.h"

#include <string>
#include <vector>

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

namespace {
StepObserver& stepObserver() {
  static auto* observer = new StepObserver;
  return *observer;
}

void step(std::string_view name) {
  if (stepObserver()) stepObserver()(name);
}

// A missing or broken Plugins folder is named at once, not at the first drop:
// every member no plug-in provides and the folder searched, in one message;
// the run then ends with status 1 before any window opens.
bool everyNeededMemberIsBound() {
  const std::vector<std::string> missing = entries::unboundSignatures();
  if (missing.empty()) return true;
  std::string list;
  for (const std::string& signature : missing) list += (list.empty() ? "\"" : "; \"") + signature + "\"";
  reportFailureAndQuit("cannot start: no plug-in in " + pluginFolder().string() +
                       " provides these members the checker needs: " + list +
                       ". Reinstall the checker with its Plugins folder.");
  return false;
}
}  // namespace

void setStepObserver(StepObserver observer) { stepObserver() = std::move(observer); }

void _BuildClassDescriptions() {
  step("_BuildClassDescriptions");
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

void _InitFileTypes() {
  step("_InitFileTypes");
  FileTypes1::_Initialize();
}

void _NewAppInstance() {
  step("_NewAppInstance");
  auto application = make<App>();
  application->Constructor();
  application->setMenuBar(globals::MainMenuBar());
  _RuntimeRegisterAppObject(application);
}

void _ApplicationAddMenuHandlers() {
  step("_ApplicationAddMenuHandlers");
  Ref<App> application = globals::App();
  Ref<App> target = globals::App();
  auto handler = make<MenuHandler>(
      *target, [](Object& o) { return static_cast<App&>(o)._FileClose_Action(); }, "(  ) as Boolean");
  application->_AddMenuHandler(String("FileClose"), handler);
}

void _MakeDefaultView() {
  step("_MakeDefaultView");
  (void)globals::Window1();
}

void _Startup() {
  step("_Startup");
  step("_RuntimeInitExternalClasses");
  _RuntimeInitExternalClasses();
  step("_InitPluginEntrypoints");
  entries::_InitPluginEntrypoints();
  if (!everyNeededMemberIsBound()) return;
  _InitFileTypes();
  _NewAppInstance();
  _ApplicationAddMenuHandlers();
  _MakeDefaultView();
}

void _Main() {
  step("_Main");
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
    step("_RuntimeRun");
    _RuntimeRun();
  } catch (...) {
    // Whatever it is, the run still ends through the releases and the exit.
    _UnhandledException(currentExceptionObject());
  }
}

void _ReleaseModuleObjects() {
  step("_ReleaseModuleObjects");
  _RuntimeReleaseFrameworkLists();
  FileTypes1::pUnknownDocument.reset();
  globals::releaseMainMenuBar();
  RegExZQVGeneral::r__Exit();
}

int run(int argc, char** argv, const std::filesystem::path& pluginFolder) {
  step("RuntimeInit");
  RuntimeInit(argc, argv, pluginFolder);
  _BuildClassDescriptions();
  _Main();
  _ReleaseModuleObjects();
  step("RuntimeExit");
  return RuntimeExit();
}

}  // namespace app
