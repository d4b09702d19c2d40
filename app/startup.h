// The run of the checker from process start to exit: the class descriptions
// in their fixed order, `_Main` with the framework's initialisation and event
// loop, the six steps of `_Startup`, and the releases at the end of the run.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace app {

// Makes the class descriptions known in their fixed order: the framework's
// classes, the built-in plug-in controls, FileType, the CF plug-in's classes,
// RegExZQV, then MainMenuBar, App and Window1.
void _BuildClassDescriptions();

// The main routine: installs the exception-handling routine, runs the
// framework's initialisation with `_Startup`, then the event loop. An
// exception that escapes is handed to the framework's report.
void _Main();

// The start-up routine and its steps, in their order.
void _Startup();
void _InitFileTypes();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();
void _MakeDefaultView();

// The end of the run: the framework's lists, then FileTypes1.pUnknownDocument,
// the single MainMenuBar and RegExZQVGeneral.r, each released and set to nil.
void _ReleaseModuleObjects();

// The whole run: RuntimeInit, the class descriptions, _Main, the releases,
// RuntimeExit; the result is the process's exit status. The plug-ins come
// from `pluginFolder` (default: the Plugins folder beside the executable).
int run(int argc, char** argv, const std::filesystem::path& pluginFolder = {});

// Lets a test follow the run: the observer hears the name of each step above
// (and of the entry table's binding, "_InitPluginEntrypoints") as it begins.
using StepObserver = std::function<void(std::string_view step)>;
void setStepObserver(StepObserver observer);

}  // namespace app
