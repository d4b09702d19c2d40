// A whole run: start-up, a drop, File>Close, the end; every object released.
#include <QApplication>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "gui/application.h"
#include "gui/drag_item.h"
#include "gui/file_type.h"
#include "gui/framework_run.h"
#include "gui/menu_item.h"
#include "gui/text_area.h"
#include "gui_test_support.h"
#include "runtime/delegate.h"

namespace qx::test {
namespace {

// A plain TEST rather than GuiTest: the whole run is inside it, and the live count is taken here
// and checked after the run's own release.
TEST(GuiRunTest, AWholeRunReleasesEveryObjectItMade) {
  const std::int64_t liveAtStart = Object::liveObjects();
  Ref<FileType> fileType;
  Ref<MenuBar> bar;
  std::vector<std::string> order;
  std::string droppedPath;
  {
    // The lambda captures the helper Ref by value, so the delegate stays alive past this block for
    // as long as the runtime keeps the lambda.
    auto helper = make<Delegate<Ref<Object>(void*, void*)>>(&_CallFunctionWithExceptionHandling, "( Ptr, Ptr ) as Object");
    _RuntimeSetExceptionHelper([helper](void* f, void* a) { return helper->invoke(f, a); });
  }
  // Everything the run needs is built inside the initialization callback; fileType and bar are
  // kept outside it and released by hand at the end.
  _RunFrameworkInitialization([&] {
    _RuntimeInitExternalClasses();
    fileType = make<FileType>();
    fileType->setName("Unknown document");
    (void)fileType->Operator_Convert();
    auto app = make<Application>();
    bar = make<MenuBar>();
    auto file = make<MenuItem>();
    file->setName("FileMenu");
    file->setText("File");
    bar->Append(file);
    auto close = make<MenuItem>();
    close->setName("FileClose");
    close->setText("Close");
    close->setKeyboardShortcut("Cmd+W");
    file->Append(close);
    app->setMenuBar(bar);
    _RuntimeRegisterAppObject(app);
    // The handler records its turn and closes window 0; because quitOnClose is set, that close
    // quits the loop.
    app->_AddMenuHandler("FileClose", make<MenuHandler>(*app, [&](Object&) {
      order.push_back("FileClose");
      WindowAt(0)->Close();
      return true;
    }, "(  ) as Boolean"));
    auto w = makeCheckerLikeWindow();
    // Drops are accepted only for the file type declared above.
    w->AcceptFileDrop("Unknown document;");
    w->onDrop = [&](const Ref<DragItem>& item) {
      order.push_back("DropObject");
      if (item->FolderItemAvailable()) droppedPath = item->FolderItem()->nativePath();
      checkedCast<TextArea>(WindowAt(0)->_ControlByName("TextArea1"))->setText("/tmp/dropped");
    };
    // Queued for when the loop starts: a drag enter and then a drop inside the window, followed by
    // the Close item, so DropObject is recorded before FileClose.
    QTimer::singleShot(0, [] {
      // The user drops a file, then chooses File>Close.
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile("/tmp/dropped")});
      QDragEnterEvent enter(QPoint(20, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(WindowAt(0)->widget(), &enter);
      QDropEvent drop(QPointF(20, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(WindowAt(0)->widget(), &drop);
      auto* qtBar = qobject_cast<QMenuBar*>(WindowAt(0)->widget()->menuWidget());
      qtBar->actions()[0]->menu()->actions()[0]->trigger();
    });
    w->quitOnClose = true;
  });
  // Returns once the window's close has called Quit.
  _RuntimeRun();
  EXPECT_EQ(order, (std::vector<std::string>{"DropObject", "FileClose"}));
  EXPECT_EQ(droppedPath, "/tmp/dropped");

  // The framework lists and the two Refs kept outside are released, and deferred deletions are
  // delivered, before the live count is compared.
  _RuntimeReleaseFrameworkLists();
  fileType.reset();
  bar.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Object::liveObjects(), liveAtStart);
  // No file type may remain declared after the release.
  EXPECT_TRUE(declaredFileTypes().empty());
}

}  // namespace
}  // namespace qx::test
