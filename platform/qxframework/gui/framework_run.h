// The run of an application on the framework: start the runtime, run the
// start-up routine, the event loop, and the end with its exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "runtime/exception.h"
#include "runtime/object.h"

namespace qx {

class Application;

// Starts the runtime: the Qt application (an existing one is reused), the
// framework's classes in their fixed order, the real message box, and every
// plug-in in `pluginFolder` (default: the Plugins folder beside the executable).
void RuntimeInit(int& argc, char** argv, const std::filesystem::path& pluginFolder = {});

// Calls function(argument) and answers the RuntimeException it raised, or nil.
// Exceptions of other kinds pass on. `function` is a `void (*)(void*)`.
Ref<Object> _CallFunctionWithExceptionHandling(void* function, void* argument);

// The routine the framework calls its event handlers through; it answers the
// RuntimeException a handler raised, or nil (see above). Kept until the end of
// the run.
using ExceptionHelper = std::function<Ref<Object>(void* function, void* argument)>;
void _RuntimeSetExceptionHelper(ExceptionHelper helper);

// Initialises the framework and runs the start-up routine.
void _RunFrameworkInitialization(const std::function<void()>& startup);

// Sets up the classes that the loaded plug-ins define.
void _RuntimeInitExternalClasses();

// The event loop; returns when the application quits. An exception that left
// an event handler ends the loop and is raised again from here.
void _RuntimeRun();

// Closes the open windows and ends the event loop (at once if it is not
// running yet).
void Quit(std::int32_t status = 0);

// Reports an exception nobody handled: a modal dialog and one line on
// standard error. The run's exit status becomes 1.
void _UnhandledException(const Ref<Object>& exception);

// Inside a catch block: the exception being handled as the framework's
// exception object. A raised one is itself, running out of memory is an
// OutOfMemoryException, anything else a RuntimeException that names it.
Ref<RuntimeException> currentExceptionObject();

// Reports a failure that ends the run: one line on standard error, led by the
// program's name, and the same text in the message box; then quits with
// status 1.
void reportFailureAndQuit(const std::string& message);

// The folder RuntimeInit loaded the plug-ins from.
std::filesystem::path pluginFolder();

void _RuntimeRegisterAppObject(const Ref<Application>& app);
Ref<Application> _GetAppObject();

// Releases what the framework holds: its windows, implicit windows, the
// application object and the exception helper. Safe to call twice.
void _RuntimeReleaseFrameworkLists();

// Ends the runtime; the result is the process's exit status.
int RuntimeExit();

// True between RuntimeInit and RuntimeExit.
bool runtimeStarted() noexcept;

}  // namespace qx
