/*
 * Starts the framework runtime with the build's plug-in folder, builds the class descriptions,
 * runs start-up and returns the main window. endChecker then releases the module objects and ends
 * the runtime.
 */
#include "checker_in_process.h"

#include <stdlib.h>

#include "app/startup.h"
#include "gui/framework_run.h"

namespace quelba::bench {

qx::Ref<app::Window1> startChecker(int& argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qx::RuntimeInit(argc, argv, QUELBA_PLUGIN_DIR);
  app::_BuildClassDescriptions();
  qx::_RunFrameworkInitialization([] { app::_Startup(); });
  return app::globals::Window1();
}

void endChecker() {
  app::_ReleaseModuleObjects();
  qx::RuntimeExit();
}

}  // namespace quelba::bench
