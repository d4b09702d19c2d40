// Sole ownership of a Qt widget by a framework object. The widget may also sit
// in a Qt parent; whichever goes first, the widget is deleted exactly once.
#pragma once

#include <QPointer>
#include <QWidget>

namespace qx {

template <class W>
class WidgetHandle {
 public:
  WidgetHandle() = default;
  explicit WidgetHandle(W* widget) : widget_(widget) {}
  WidgetHandle(const WidgetHandle&) = delete;
  WidgetHandle& operator=(const WidgetHandle&) = delete;
  ~WidgetHandle() { reset(); }
  void reset() {
    W* w = widget_.data();
    widget_.clear();
    delete w;
  }

  W* get() const { return widget_.data(); }
  W* operator->() const { return widget_.data(); }
  explicit operator bool() const { return !widget_.isNull(); }

 private:
  QPointer<W> widget_;
};

}  // namespace qx
