/*
 * Starts the checker application once per process on Qt's offscreen platform, with a temporary
 * folder of symlinked plug-ins, and drives its Window1. Files and URI lists are dropped onto it as
 * synthetic drag events, and its arrPos, arrLen and OK properties are read back. A count kept by
 * the recorder plug-in is read through a handle that only works while the plug-in is loaded.
 * ScratchFolder makes a temporary directory, creates empty files and subfolders in it, and removes
 * the whole tree when destroyed.
 */
#include "checker_fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "app/startup.h"
#include "raw_mime_data.h"
#include "gui/framework_run.h"
#include "macos/testing.h"
#include "runtime/array.h"

namespace quelba::test {

namespace fs = std::filesystem;
using namespace qx;

fs::path testPluginFolder() {
  char pattern[] = "/tmp/quelba-plugins-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  // Three shipped plug-ins are linked under their own names; the recorder plug-in is linked in as
  // libZQVFrontmostRecorder.so.
  for (const char* name : {"libZQVCFString.so", "libZQVRegEx.so", "libZQVUnixpath.so"}) {
    fs::create_symlink(fs::path(QUELBA_PLUGIN_DIR) / name, folder / name);
  }
  fs::create_symlink(QUELBA_RECORDER_PLUGIN, folder / "libZQVFrontmostRecorder.so");
  return folder;
}

fs::path shippedPluginFolder() { return QUELBA_PLUGIN_DIR; }

namespace {

std::vector<int> intsOf(const PropertyValue& value) {
  std::vector<int> out;
  auto array = checkedCast<Int32Array>(std::get<Ref<Object>>(value));
  for (std::int32_t i = 0; i <= array->ubound(); ++i) out.push_back(array->at(i));
  return out;
}

}  // namespace

Ref<app::Window1> startChecker() {
  // The static flag runs the setup once; later calls only return the window.
  static bool started = false;
  if (!started) {
    started = true;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static so argc and argv outlive this call.
    static int argc = 1;
    static char name[] = "checker-tests";
    static char* argv[] = {name, nullptr};
    const fs::path plugins = testPluginFolder();
    RuntimeInit(argc, argv, plugins);
    fs::remove_all(plugins);  // the libraries stay loaded
    // The checker's bundle is the build's bin folder, with its Resources.
    CFBundleSetMainBundlePathForTesting(fs::path(QUELBA_PLUGIN_DIR).parent_path().c_str());
    // Class descriptions are built before framework initialization runs the startup.
    app::_BuildClassDescriptions();
    _RunFrameworkInitialization([] { app::_Startup(); });
  }
  return app::globals::Window1();
}

int frontmostAssignments() {
  // RTLD_NOLOAD gives a handle only if the recorder is already loaded; -1 means it isn't or has no
  // counter symbol.
  void* handle = ::dlopen(QUELBA_RECORDER_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return -1;
  auto count = reinterpret_cast<int (*)()>(::dlsym(handle, "quelba_frontmost_assignments"));
  const int n = count ? count() : -1;
  ::dlclose(handle);
  return n;
}

bool deliverDrop(app::Window1& window, const QMimeData* data) {
  const QPoint at(200, 80);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.widget(), &enter);
  // The drop is sent only when the enter event was accepted, as in a real drag.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.widget(), &drop);
  return drop.isAccepted();
}

bool dropMime(app::Window1& window, const std::vector<std::pair<QString, QByteArray>>& mime) {
  RawMimeData data;  // as another program's drop arrives
  for (const auto& [type, bytes] : mime) data.setRawData(type, bytes);
  return deliverDrop(window, &data);
}

QByteArray uriListOf(const std::vector<std::string>& paths) {
  QByteArray list;
  for (const std::string& p : paths) {
    list += "file://" + QByteArray(p.data(), static_cast<qsizetype>(p.size())).toPercentEncoding("/") + "\r\n";
  }
  return list;
}

bool dropFiles(app::Window1& window, const std::vector<std::string>& paths) {
  return dropMime(window, {{"text/uri-list", uriListOf(paths)}});
}

std::vector<int> markStarts(app::Window1& window) { return intsOf(getProperty(window, "arrPos")); }
std::vector<int> markLengths(app::Window1& window) { return intsOf(getProperty(window, "arrLen")); }
bool windowOK(app::Window1& window) { return std::get<bool>(getProperty(window, "OK")); }

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/quelba-check-XXXXXX";
  // mkdtemp fills in the XXXXXX in place and creates the folder.
  path_ = ::mkdtemp(pattern);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(path_, ignored);
}

std::string ScratchFolder::file(const std::string& name) const {
  const std::string p = path_ + "/" + name;
  // Creates the file empty if missing and returns the path even if open fails.
  const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0600);
  if (fd >= 0) ::close(fd);
  return p;
}

std::string ScratchFolder::folder(const std::string& name) const {
  const std::string p = path_ + "/" + name;
  ::mkdir(p.c_str(), 0700);
  return p;
}

}  // namespace quelba::test
