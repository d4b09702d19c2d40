// quelba_drag_source: a window that starts a drag of the files named on its
// command line as soon as the mouse is pressed on it, the way a file manager
// does, then exits once the drag ends. Used by the end-to-end tests to drop
// files on the checker through a real X server.
//
//   quelba_drag_source <path>...
//
// Prints "ready" once its window is shown, and "dropped" or "cancelled" when
// the drag ends; exits a few seconds after the drag, or after a bound so that
// it never waits forever for a press that never comes.
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kLifetimeMs = 30000;
constexpr int kLingerMs = 3000;

class DragSourceWindow : public QWidget {
public:
  explicit DragSourceWindow(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("quelba drag source"));
    // Away from where a new window lands without a window manager (the top
    // left corner), so that it never covers the drop target.
    setGeometry(700, 400, 200, 150);
  }

protected:
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() != Qt::LeftButton || dragging_)
      return;
    dragging_ = true;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    const Qt::DropAction action =
        drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    std::puts(action == Qt::IgnoreAction ? "cancelled" : "dropped");
    std::fflush(stdout);
    // The drop target fetches the data from this process after the drag has
    // ended here (an X selection request): stay a while to answer it.
    QTimer::singleShot(kLingerMs, qApp, &QApplication::quit);
  }

  void showEvent(QShowEvent *event) override {
    QWidget::showEvent(event);
    if (!announced_) {
      announced_ = true;
      std::puts("ready");
      std::fflush(stdout);
    }
  }

private:
  QList<QUrl> urls_;
  bool dragging_ = false;
  bool announced_ = false;
};

// A file URL built from the path's bytes. File names need not be valid UTF-8,
// and Qt 6's QFile::decodeName turns such bytes into U+FFFD, naming another
// file; percent-encoding the bytes themselves keeps every name as it is.
QUrl fileUrl(const char *pathBytes) {
  QByteArray path(pathBytes);
  if (!path.startsWith('/'))
    path = QFile::encodeName(QDir::currentPath()) + '/' + path;
  return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"),
                           QUrl::StrictMode);
}

} // namespace

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <path>...\n", argv[0]);
    return 64;
  }
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i)
    urls.append(fileUrl(argv[i]));

  DragSourceWindow window(urls);
  window.show();
  QTimer::singleShot(kLifetimeMs, &application, &QApplication::quit);
  return application.exec();
}
