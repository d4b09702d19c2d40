// The Qt side of a Window: the top-level QMainWindow and its contents widget,
// handing their events to the framework window that owns them.
#pragma once

#include <QDropEvent>
#include <QMainWindow>
#include <QWidget>

namespace qx {

class Window;

class WindowContents : public QWidget {
 public:
  explicit WindowContents(Window& owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Window& owner_;  // owns the top-level widget, hence this one
};

class WindowWidget : public QMainWindow {
 public:
  explicit WindowWidget(Window& owner);
  WindowContents* contents() const { return contents_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Whether a drag over the window may drop on it.
  bool takesDrag(const QDropEvent& event) const;

  Window& owner_;  // owns this widget
  WindowContents* contents_;
};

}  // namespace qx
