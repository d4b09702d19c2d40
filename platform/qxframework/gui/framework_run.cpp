/*
 * Runs an application on Qt from start to end. RuntimeInit creates or reuses the QApplication,
 * registers the framework classes, installs the message box and loads plug-ins; _RuntimeRun runs
 * the event loop; RuntimeExit releases what the framework holds and returns the exit status. Every
 * function shares the one RunState. Event handlers are called through dispatchToHandler, which
 * catches whatever they raise so nothing unwinds through Qt. It keeps the first exception and ends
 * the loop, and _RuntimeRun raises that exception again. Quit closes the windows and ends the
 * loop, or, before the loop starts, marks the quit so that _RuntimeRun skips the loop.
 */
#include "gui/framework_run.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <typeinfo>

#include <fontconfig/fontconfig.h>

#include <QApplication>

#include "gui/application.h"
#include "gui/canvas.h"
#include "gui/display_start.h"
#include "gui/drag_item.h"
#include "gui/event_dispatch.h"
#include "gui/file_type.h"
#include "gui/graphics.h"
#include "gui/label.h"
#include "gui/menu_item.h"
#include "gui/message_box_dialog.h"
#include "gui/popup_arrow.h"
#include "gui/system_object.h"
#include "gui/text_area.h"
#include "gui/window.h"
#include "host/plugin_loader.h"
#include "runtime/folder_item.h"
#include "runtime/message_box.h"

namespace qx {

namespace {

// started, loopRunning, quitRequested and quitting decide whether Quit and dispatchToHandler end a
// running loop and whether _RuntimeRun enters the loop at all.
struct RunState {
  std::unique_ptr<QApplication> ownedQtApp;
  int argc = 0;  // QApplication keeps a reference to it
  std::string programName = "qxframework";
  std::filesystem::path pluginFolder;
  ExceptionHelper exceptionHelper;
  Ref<Application> app;
  Ref<RuntimeException> handlerException;  // raised by an event handler, not yet reported
  bool started = false;
  bool loopRunning = false;
  bool quitRequested = false;
  bool quitting = false;
  int status = 0;
};

RunState& state() {
  // Allocated once and never deleted, so it stays usable for code that reaches it while other
  // statics are being destroyed.
  static auto* s = new RunState;
  return *s;
}

// The framework's classes, in the order the framework makes them known:
// its own, then its built-in plug-in controls, then FileType.
void registerFrameworkClasses() {
  // Each staticClass call builds and registers its class on first use, so the order of these calls
  // is the order in which the classes reach the registry.
  Application::staticClass();
  Window::staticClass();
  Control::staticClass();
  RectControl::staticClass();
  TextArea::staticClass();
  Label::staticClass();
  Canvas::staticClass();
  Graphics::staticClass();
  MenuItem::staticClass();
  MenuBar::staticClass();
  QuitMenuItem::staticClass();
  DragItem::staticClass();
  FolderItem::staticClass();
  System::staticClass();
  PopupArrow::staticClass();
  FileType::staticClass();
}

// With no exception in flight it answers "unknown". If demangling fails (status not 0), it answers
// the raw mangled name. The demangled buffer is malloc'd, so it is released with std::free.
std::string typeNameOfCurrentException() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) return "unknown";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                       &std::free);
  return status == 0 && readable ? readable.get() : type->name();
}

// Adapts a std::function to the void (*)(void*) form that the exception helper takes; the closure
// must point to a live std::function<void()>.
void callStdFunction(void* closure) { (*static_cast<const std::function<void()>*>(closure))(); }

// A raised object that is not a RuntimeException is replaced by a new RuntimeException with a
// fixed message, and the original object is not kept.
Ref<RuntimeException> asRuntimeException(const Ref<Object>& raised) {
  if (Ref<RuntimeException> typed = checkedCast<RuntimeException>(raised)) return typed;
  Ref<RuntimeException> wrapped = make<RuntimeException>();
  wrapped->Message = "An object that is not an exception was raised";
  return wrapped;
}

}  // namespace

bool runtimeStarted() noexcept { return state().started; }

void RuntimeInit(int& argc, char** argv, const std::filesystem::path& pluginFolder) {
  RunState& s = state();
  // Keeps only the file name of argv[0], e.g. "/usr/bin/app" gives "app".
  if (argc > 0 && argv && argv[0]) s.programName = std::filesystem::path(argv[0]).filename().string();
  // An existing Qt application is reused and not owned, so RuntimeExit's reset of ownedQtApp
  // leaves it alone.
  if (!QApplication::instance()) {
    requireDisplaySetting(argc, argv, s.programName);
    // The long-lived copy in RunState is what QApplication references, not the caller's argc.
    s.argc = argc;
    // Loading fontconfig's configuration and caches takes about as long as
    // connecting to the display; doing it meanwhile lets the first window's
    // layout find it done (Qt's font database starts with the same FcInit).
    std::thread fonts([] { FcInit(); });
    s.ownedQtApp = startApplicationOnDisplay(s.argc, argv, s.programName);
    // Joined before going on, so FcInit is finished before any font lookup.
    fonts.join();
  }
  // The application decides when to quit (its windows' Close events do).
  QApplication::setQuitOnLastWindowClosed(false);
  registerFrameworkClasses();
  installMessageBoxDialog();
  if (pluginFolder.empty()) {
    s.pluginFolder = host::pluginFolderBesideExecutable();
    host::loadPluginsBesideExecutable();
  } else {
    s.pluginFolder = pluginFolder;
    host::loadPluginFolder(pluginFolder);
  }
  // Clearing the quit request and status lets a run after an earlier RuntimeExit start fresh.
  s.started = true;
  s.quitRequested = false;
  s.status = 0;
}

// Only Raised is caught here. Other C++ exceptions propagate, and dispatchToHandler catches them.
Ref<Object> _CallFunctionWithExceptionHandling(void* function, void* argument) {
  try {
    reinterpret_cast<void (*)(void*)>(function)(argument);
  } catch (const Raised& raised) {
    return raised.exception();
  }
  return nullptr;
}

void _RuntimeSetExceptionHelper(ExceptionHelper helper) { state().exceptionHelper = std::move(helper); }

void _RunFrameworkInitialization(const std::function<void()>& startup) {
  if (!state().started) raiseRuntime("The runtime has not been started");
  if (startup) startup();
}

void _RuntimeInitExternalClasses() {
  // The host sets up each plug-in class as its record is registered, which
  // RuntimeInit's loading has done; nothing is left to do here.
}

// Returns true when the handler finished without raising. The installed helper is used if there is
// one, else the default catcher; anything that still escapes is turned into an exception object.
bool dispatchToHandler(const std::function<void()>& handler) {
  RunState& s = state();
  Ref<Object> raised;
  try {
    void* function = reinterpret_cast<void*>(&callStdFunction);
    void* argument = const_cast<std::function<void()>*>(&handler);
    raised = s.exceptionHelper ? s.exceptionHelper(function, argument)
                               : _CallFunctionWithExceptionHandling(function, argument);
  } catch (...) {
    // Nothing may unwind through Qt's event loop.
    raised = currentExceptionObject();
  }
  if (!raised) return true;
  // The first one is reported; the loop ends and _RuntimeRun raises it again.
  if (!s.handlerException) s.handlerException = asRuntimeException(raised);
  // Before the loop runs, nothing is exited: the kept exception is raised by _RuntimeRun before it
  // would enter the loop.
  if (s.loopRunning) QCoreApplication::exit(1);
  return false;
}

// Taking clears the slot, so each kept exception is raised once.
Ref<RuntimeException> takeHandlerException() { return std::exchange(state().handlerException, nullptr); }

void _RuntimeRun() {
  RunState& s = state();
  if (Ref<RuntimeException> e = takeHandlerException()) raise(e);
  // A Quit made before the loop started, e.g. during start-up, skips the loop entirely.
  if (!s.quitRequested) {
    s.loopRunning = true;
    QApplication::exec();
    s.loopRunning = false;
  }
  // Cleared so that a later _RuntimeRun enters the loop again.
  s.quitRequested = false;
  if (Ref<RuntimeException> e = takeHandlerException()) raise(e);
}

// The status is recorded even on a nested call. Quit called again while windows are closing
// returns at once, so Close events do not recurse; the last status given wins.
void Quit(std::int32_t status) {
  RunState& s = state();
  s.status = status;
  if (s.quitting) return;
  s.quitting = true;
  try {
    // Front-most first; each window raises its Close event.
    for (std::int32_t i = WindowCount() - 1; i >= 0; --i) {
      if (Ref<Window> w = WindowAt(i)) w->Close();
    }
  } catch (...) {
    // Even when a Close event raises, the quit is marked and the loop ended before the exception
    // goes on, so the run still ends.
    s.quitting = false;
    s.quitRequested = true;
    if (s.loopRunning) QCoreApplication::exit(status);
    throw;
  }
  s.quitting = false;
  s.quitRequested = true;
  if (s.loopRunning) QCoreApplication::exit(status);
}

void _UnhandledException(const Ref<Object>& exception) {
  RunState& s = state();
  // Newlines in the message become spaces for the stderr line, e.g. "bad\nfile" gives "app:
  // unhandled RuntimeException: bad file". The dialog keeps the original text.
  s.status = 1;
  std::string className = exception ? exception->classInfo().name() : std::string("NilObjectException");
  std::string message;
  if (Ref<RuntimeException> e = checkedCast<RuntimeException>(exception)) message = e->Message.utf8();
  std::string oneLine = message;
  for (char& c : oneLine) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s: unhandled %s%s%s\n", s.programName.c_str(), className.c_str(),
               oneLine.empty() ? "" : ": ", oneLine.c_str());
  std::string text = "An exception of class " + className + " was not handled. The application must shut down.";
  if (!message.empty()) text += "\n\n" + message;
  MsgBox(String(text));
}

Ref<RuntimeException> currentExceptionObject() {
  // Must be called inside a catch block: it rethrows the current exception to classify it.
  // bad_alloc is tested before std::exception because it derives from it.
  try {
    throw;
  } catch (const Raised& raised) {
    return raised.exception();
  } catch (const std::bad_alloc&) {
    return make<OutOfMemoryException>();
  } catch (const std::exception& e) {
    Ref<RuntimeException> wrapped = make<RuntimeException>();
    wrapped->Message = e.what();
    return wrapped;
  } catch (...) {
    Ref<RuntimeException> wrapped = make<RuntimeException>();
    wrapped->Message = "an exception of type " + typeNameOfCurrentException() + " was thrown";
    return wrapped;
  }
}

void reportFailureAndQuit(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", state().programName.c_str(), message.c_str());
  MsgBox(String(message));
  // Quit(1) makes 1 the run's exit status.
  Quit(1);
}

std::filesystem::path pluginFolder() { return state().pluginFolder; }

void _RuntimeRegisterAppObject(const Ref<Application>& app) {
  state().app = app;
  // Puts the application's menu bar, or none when app is nil, into every window that already
  // exists.
  Ref<MenuBar> bar = app ? app->MenuBar() : nullptr;
  for (std::int32_t i = 0; i < WindowCount(); ++i) WindowAt(i)->installMenuBar(bar);
}

Ref<Application> _GetAppObject() { return state().app; }

void _RuntimeReleaseFrameworkLists() {
  RunState& s = state();
  releaseWindowLists();
  s.app.reset();
  s.exceptionHelper = nullptr;
  s.handlerException.reset();
}

// Resetting a nil Ref is harmless, which lets this run after an earlier release.
int RuntimeExit() {
  RunState& s = state();
  _RuntimeReleaseFrameworkLists();
  // The framework lists are released first, so deferred deletions posted by their windows are
  // processed while the Qt application still exists. The presenter is cleared before the Qt
  // application is destroyed.
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  setMessageBoxPresenter(nullptr);
  s.ownedQtApp.reset();
  s.started = false;
  // The status is handed back and then reset to 0 for a later run.
  int status = s.status;
  s.status = 0;
  return status;
}

}  // namespace qx
