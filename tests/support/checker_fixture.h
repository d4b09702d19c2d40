// The checker inside a test process, headless: the framework runtime started
// once per process on Qt's offscreen platform, the outside plug-ins loaded
// (with a recorder in place of the process plug-in's FrontmostZQV), the
// start-up routine run, and drops delivered to the main window through Qt's
// own event dispatch.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QByteArray>
#include <QMimeData>

#include "app/window1.h"

namespace quelba::test {

// A folder of plug-ins for a checker in a test: links to the real outside
// plug-ins and the FrontmostZQV recorder. The caller removes it once loaded.
std::filesystem::path testPluginFolder();
// The build's own Plugins folder, with every plug-in the checker ships.
std::filesystem::path shippedPluginFolder();

// Starts the runtime and runs the start-up once per process; later calls do
// nothing. Answers the main window.
qx::Ref<app::Window1> startChecker();

// Number of assignments of FrontmostZQV so far.
int frontmostAssignments();

// Sends a drag enter and a drop carrying `data` to the window; answers
// whether the window took the drop.
bool deliverDrop(app::Window1& window, const QMimeData* data);
// The same with mime data (type -> data) as another program's drop brings it.
bool dropMime(app::Window1& window, const std::vector<std::pair<QString, QByteArray>>& mime);
// A uri-list of local files as a file manager writes it: each path's bytes
// percent-encoded, each line ending in CR LF.
QByteArray uriListOf(const std::vector<std::string>& paths);
// Drops local files by their path bytes, as a file manager's uri-list.
bool dropFiles(app::Window1& window, const std::vector<std::string>& paths);

// The window's lists of marks (starts and lengths).
std::vector<int> markStarts(app::Window1& window);
std::vector<int> markLengths(app::Window1& window);
bool windowOK(app::Window1& window);

// A folder of its own for each test, removed by bytes at the end (names need
// not be valid UTF-8).
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  // Creates an empty file (or a folder) named by `name`'s bytes; answers its path.
  std::string file(const std::string& name) const;
  std::string folder(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace quelba::test
