/*
 * Registers the class metadata of Control and RectControl (event names and properties) and
 * implements how a RectControl drives its Qt widget. Position and size live in fields and reach
 * the widget only through applyGeometry. The widget joins the window's contents when Constructor
 * runs, and follows window resizes according to the Lock flags. Setters keep their field even when
 * there is no widget, and push the value to the widget when one exists. attachEvent checks an
 * event number against the class's whole event list and keeps one delegate per number.
 */
#include "gui/control.h"

#include <algorithm>

#include "gui/qt_text.h"
#include "gui/window.h"

namespace qx {

const ClassInfo& Control::staticClass() {
  // Built once, on first call; the ClassInfo is allocated and never freed, so the reference handed
  // to ClassRegistry stays valid for the whole run.
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("Control");
    c->events = {"CreatePane", "Open", "Close"};
    c->addProperty(accessorProperty("Name", &Control::Name, &Control::setName));
    c->addProperty(accessorProperty("Index", &Control::Index, &Control::setIndex));
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

const ClassInfo& RectControl::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    // Control's ClassInfo is the parent, so RectControl's event list follows Control's three
    // events; attachEvent counts both.
    auto* c = new ClassInfo("RectControl", &Control::staticClass());
    c->events = {"MouseMove", "MouseEnter", "MouseExit", "DropObject", "MouseWheel",
                 "ConstructContextualMenu", "ContextualMenuAction", "DragEnter", "DragExit",
                 "DragOver", "KeyDown", "KeyUp"};
    using R = RectControl;
    c->addProperty(accessorProperty("Left", &R::Left, &R::setLeft));
    c->addProperty(accessorProperty("Top", &R::Top, &R::setTop));
    c->addProperty(accessorProperty("Width", &R::Width, &R::setWidth));
    c->addProperty(accessorProperty("Height", &R::Height, &R::setHeight));
    c->addProperty(accessorProperty("LockLeft", &R::LockLeft, &R::setLockLeft));
    c->addProperty(accessorProperty("LockTop", &R::LockTop, &R::setLockTop));
    c->addProperty(accessorProperty("LockRight", &R::LockRight, &R::setLockRight));
    c->addProperty(accessorProperty("LockBottom", &R::LockBottom, &R::setLockBottom));
    c->addProperty(accessorProperty("Visible", &R::Visible, &R::setVisible));
    c->addProperty(accessorProperty("Enabled", &R::Enabled, &R::setEnabled));
    c->addProperty(accessorProperty("HelpTag", &R::HelpTag, &R::setHelpTag));
    c->addProperty(accessorProperty("TabIndex", &R::TabIndex, &R::setTabIndex));
    c->addProperty(accessorProperty("TabStop", &R::TabStop, &R::setTabStop));
    c->addProperty(storedProperty<R>("TabPanelIndex", PropertyType::Int32));
    c->addProperty(storedProperty<R>("AutoDeactivate", PropertyType::Boolean));
    c->addProperty(storedProperty<R>("InitialParent", PropertyType::String));
    c->addProperty(storedProperty<R>("UseFocusRing", PropertyType::Boolean));
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

Ref<Window> Control::window() const { return checkedCast<Window>(window_.lock()); }

RectControl::RectControl(const ClassInfo& cls, QWidget* widget) : Control(cls), widget_(widget) {
  // Gives the widget the default geometry (0, 0, 80 by 22) before it has any parent.
  applyGeometry();
}

RectControl::~RectControl() = default;

void RectControl::Constructor() {
  // A control whose window is already gone, or that never had one, stays unplaced.
  if (Ref<Window> w = window()) placeIn(w->contents());
}

void RectControl::placeIn(QWidget* contents) {
  // Already in these contents: nothing to do, so calling Constructor again does not reparent.
  if (!widget_ || !contents || widget_->parentWidget() == contents) return;
  widget_->setParent(contents);
  applyGeometry();
  // Qt hides a widget when its parent changes, so the stored visibility is applied again.
  widget_->setVisible(visible_);
}

void RectControl::applyGeometry() {
  if (!widget_) return;
  // Only the widget is clamped, not the fields: width 10 shrunk by dx -30 becomes -20 (widget 0
  // wide), and a later dx +30 brings it back to 10.
  widget_->setGeometry(left_, top_, std::max(0, width_), std::max(0, height_));
}

void RectControl::windowResized(std::int32_t dx, std::int32_t dy) {
  // Locked to both edges: the control stretches; locked to the far edge only:
  // it moves with that edge; otherwise it stays where it is.
  if (lockLeft_ && lockRight_) width_ += dx;
  else if (lockRight_) left_ += dx;
  // Example: LockTop and LockBottom with height 22 and dy 10 give 32; LockBottom alone leaves
  // height 22 and moves top from 5 to 15.
  if (lockTop_ && lockBottom_) height_ += dy;
  else if (lockBottom_) top_ += dy;
  applyGeometry();
}

void RectControl::setVisible(bool v) {
  visible_ = v;
  // A parentless widget made visible would show as its own top-level window, so the flag is only
  // stored until placeIn applies it.
  if (widget_ && widget_->parentWidget()) widget_->setVisible(v);
}

void RectControl::setEnabled(bool v) {
  enabled_ = v;
  if (widget_) widget_->setEnabled(v);
}

void RectControl::setHelpTag(String text) {
  helpTag_ = std::move(text);
  if (widget_) widget_->setToolTip(toQString(helpTag_));
}

void RectControl::setTabIndex(std::int32_t index) {
  tabIndex_ = index;
  // The window reorders its tabbing after any change to a control's index.
  if (Ref<Window> w = window()) w->updateTabOrder();
}

void RectControl::setTabStop(bool v) {
  tabStop_ = v;
  if (!widget_) return;
  // Without a tab stop the control still takes the focus from a click.
  if (widget_->focusPolicy() != Qt::NoFocus) widget_->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void RectControl::attachEvent(std::int32_t eventNumber, Ref<Object> delegate) {
  // For a RectControl this is Control's 3 events plus its own 12, so valid numbers run from 0 to
  // 14.
  auto count = static_cast<std::int32_t>(classInfo().allEvents().size());
  if (eventNumber < 0 || eventNumber >= count) {
    raiseRuntime(String("The class " + classInfo().name() + " has no event number " +
                        std::to_string(eventNumber)));
  }
  if (!delegate) raiseNilObject();
  // A second attach to the same number replaces the first delegate.
  handlers_[eventNumber] = std::move(delegate);
}

}  // namespace qx
