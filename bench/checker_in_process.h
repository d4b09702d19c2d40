// The checker inside a benchmark process: the framework runtime on Qt's
// offscreen platform (unless the caller chose another), the real plug-ins of
// the build's bin/Plugins, and the start-up routine run, as the executable
// would do before its event loop.
#pragma once

#include "app/window1.h"

namespace quelba::bench {

// Starts the runtime and runs the start-up; answers the main window.
qx::Ref<app::Window1> startChecker(int& argc, char** argv);

// The end of the run: the module objects released and the runtime ended.
void endChecker();

}  // namespace quelba::bench
