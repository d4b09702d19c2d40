// Controls: `Control` and `RectControl`, the base of every control that sits
// in a window at a position, keeps its distance to the window edges named by
// its Lock properties, and raises events numbered by position in its class's
// event list (inherited events first).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <QWidget>

#include "gui/event_dispatch.h"
#include "gui/property_support.h"
#include "gui/widget_handle.h"
#include "runtime/class_info.h"
#include "runtime/delegate.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace qx {

class Window;

class Control : public Object {
 public:
  static const ClassInfo& staticClass();

  String Name() const { return name_; }
  void setName(String name) { name_ = std::move(name); }
  std::int32_t Index() const { return index_; }
  void setIndex(std::int32_t index) { index_ = index; }

  // The window the control belongs to (held weakly: the window owns its controls).
  Ref<Window> window() const;

  StoredProperties& stored() { return stored_; }

 protected:
  explicit Control(const ClassInfo& cls) : Object(cls) {}

  friend class Window;
  WeakRef<Object> window_;

 private:
  String name_;
  std::int32_t index_ = 0;
  StoredProperties stored_;
};

class RectControl : public Control {
 public:
  static const ClassInfo& staticClass();
  ~RectControl() override;

  // The framework's control construction: the control takes its place in its
  // window's contents.
  void Constructor();

  std::int32_t Left() const { return left_; }
  void setLeft(std::int32_t v) { left_ = v; applyGeometry(); }
  std::int32_t Top() const { return top_; }
  void setTop(std::int32_t v) { top_ = v; applyGeometry(); }
  std::int32_t Width() const { return width_; }
  void setWidth(std::int32_t v) { width_ = v; applyGeometry(); }
  std::int32_t Height() const { return height_; }
  void setHeight(std::int32_t v) { height_ = v; applyGeometry(); }

  bool LockLeft() const { return lockLeft_; }
  void setLockLeft(bool v) { lockLeft_ = v; }
  bool LockTop() const { return lockTop_; }
  void setLockTop(bool v) { lockTop_ = v; }
  bool LockRight() const { return lockRight_; }
  void setLockRight(bool v) { lockRight_ = v; }
  bool LockBottom() const { return lockBottom_; }
  void setLockBottom(bool v) { lockBottom_ = v; }

  bool Visible() const { return visible_; }
  void setVisible(bool v);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool v);
  String HelpTag() const { return helpTag_; }
  void setHelpTag(String text);
  std::int32_t TabIndex() const { return tabIndex_; }
  void setTabIndex(std::int32_t index);
  bool TabStop() const { return tabStop_; }
  void setTabStop(bool v);

  // Follows a change of the window's content size by (dx, dy).
  void windowResized(std::int32_t dx, std::int32_t dy);

  // Attaches a delegate to the event of that number. The delegate must be a
  // Delegate of the event's signature (see each class's handler types).
  void attachEvent(std::int32_t eventNumber, Ref<Object> delegate);
  bool hasHandler(std::int32_t eventNumber) const { return handlers_.count(eventNumber) != 0; }

  QWidget* widget() const { return widget_.get(); }

 protected:
  RectControl(const ClassInfo& cls, QWidget* widget);
  // For controls whose widget calls back into them: deletes it early.
  void destroyWidget() { widget_.reset(); }

  // Raises event `number` to its handler, a delegate of type D (see each
  // class's handler types). Without a handler, or when the handler raised
  // (the exception is kept for the event loop), answers `fallback`.
  template <class D, class R, class... Args>
  R raiseEventFor(std::int32_t number, R fallback, Args&&... args) {
    auto it = handlers_.find(number);
    if (it == handlers_.end()) return fallback;
    Ref<Object> handler = it->second;
    return dispatchWithResult<R>(fallback, [&]() -> R {
      auto* typed = dynamic_cast<D*>(handler.get());
      if (!typed) raiseRuntime("The handler of an event has the wrong signature");
      return typed->invoke(std::forward<Args>(args)...);
    });
  }
  template <class D, class... Args>
  void raiseEvent(std::int32_t number, Args&&... args) {
    auto it = handlers_.find(number);
    if (it == handlers_.end()) return;
    Ref<Object> handler = it->second;
    dispatchToHandler([&] {
      auto* typed = dynamic_cast<D*>(handler.get());
      if (!typed) raiseRuntime("The handler of an event has the wrong signature");
      typed->invoke(std::forward<Args>(args)...);
    });
  }

 private:
  friend class Window;
  void placeIn(QWidget* contents);
  void applyGeometry();

  WidgetHandle<QWidget> widget_;
  std::int32_t left_ = 0, top_ = 0, width_ = 80, height_ = 22;
  bool lockLeft_ = true, lockTop_ = true, lockRight_ = false, lockBottom_ = false;
  bool visible_ = true, enabled_ = true, tabStop_ = true;
  std::int32_t tabIndex_ = 0;
  String helpTag_;
  std::map<std::int32_t, Ref<Object>> handlers_;
};

// The fifteen events every RectControl class inherits, numbered 0 to 14.
inline constexpr std::int32_t kInheritedControlEvents = 15;

}  // namespace qx
