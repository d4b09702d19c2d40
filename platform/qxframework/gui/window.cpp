/*
 * Keeps the framework's windows in process-wide lists and ties each Window object to its Qt
 * widgets. Constructor lists a window as open (front-most first) and, when it is the first of its
 * class, as that class's implicit instance, then raises Layout and CreateControls before showing
 * it and raising Open. Close raises Close, hides the widget and moves the window to a closed list
 * that a queued call empties on a later turn of the event loop. The Qt side reports resizes, close
 * requests, drops and activation back through contentsResized, closeRequested, dropped and
 * activated. Size, flag and colour setters store the value and then push it to the widget.
 */
#include "gui/window.h"

#include <algorithm>

#include <QApplication>
#include <QMenuBar>
#include <QMetaObject>

#include "gui/application.h"
#include "gui/control.h"
#include "gui/drag_item.h"
#include "gui/event_dispatch.h"
#include "gui/framework_run.h"
#include "gui/menu_item.h"
#include "gui/qt_text.h"
#include "gui/window_widget.h"

namespace qx {

namespace {

// The framework's lists. Open windows are kept front-most first; closed ones
// wait for the next turn of the event loop before they are released, so that
// no window goes while its own code is running.
struct WindowLists {
  std::vector<Ref<Window>> open;
  std::vector<Ref<Window>> implicit;
  std::vector<Ref<Window>> closed;
  bool flushQueued = false;
};

WindowLists& lists() {
  // Allocated and never deleted, so the lists outlive every static destructor that might still
  // reach them.
  static auto* l = new WindowLists;
  return *l;
}

void flushClosedWindows() {
  lists().flushQueued = false;
  // Moved out and emptied before the windows are released, so code run by a releasing window sees
  // an empty closed list.
  std::vector<Ref<Window>> closed = std::move(lists().closed);
  lists().closed.clear();
  closed.clear();
}

void forget(Window* w, std::vector<Ref<Window>>& list) {
  list.erase(std::remove_if(list.begin(), list.end(), [w](const Ref<Window>& r) { return r.get() == w; }),
             list.end());
}

// Splits on ";" and skips empty pieces: "a;;b" gives start 0, end 1 ("a"); start 2, end 2
// (skipped); start 3, end 4 ("b"); start 5 ends the loop.
std::vector<std::string> splitTypeNames(const String& types) {
  std::vector<std::string> names;
  std::string text = types.utf8();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

const ClassInfo& Window::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("Window");
    c->events = {"Layout", "CreateControls", "Open", "Close", "DropObject"};
    c->factory = [] { return Ref<Object>(make<Window>()); };
    using W = Window;
    c->addProperty(storedProperty<W>("Placement", PropertyType::Int32));
    c->addProperty(accessorProperty("Width", &W::Width, &W::setWidth));
    c->addProperty(accessorProperty("Height", &W::Height, &W::setHeight));
    c->addProperty(accessorProperty("MinWidth", &W::MinWidth, &W::setMinWidth));
    c->addProperty(accessorProperty("MinHeight", &W::MinHeight, &W::setMinHeight));
    c->addProperty(accessorProperty("MaxWidth", &W::MaxWidth, &W::setMaxWidth));
    c->addProperty(accessorProperty("MaxHeight", &W::MaxHeight, &W::setMaxHeight));
    c->addProperty(storedProperty<W>("Frame", PropertyType::Int32));
    c->addProperty(storedProperty<W>("Composite", PropertyType::Boolean));
    c->addProperty(accessorProperty("HasBackColor", &W::HasBackColor, &W::setHasBackColor));
    c->addProperty(accessorProperty("BackColor", &W::BackColor, &W::setBackColor));
    c->addProperty(accessorProperty("Title", &W::Title, &W::setTitle));
    c->addProperty(accessorProperty("Visible", &W::Visible, &W::setVisible));
    c->addProperty(accessorProperty("FullScreen", &W::FullScreen, &W::setFullScreen));
    c->addProperty(accessorProperty("MenuBarVisible", &W::MenuBarVisible, &W::setMenuBarVisible));
    c->addProperty(accessorProperty("CloseButton", &W::CloseButton, &W::setCloseButton));
    c->addProperty(accessorProperty("Resizeable", &W::Resizeable, &W::setResizeable));
    c->addProperty(storedProperty<W>("LiveResize", PropertyType::Boolean));
    c->addProperty(accessorProperty("MaximizeButton", &W::MaximizeButton, &W::setMaximizeButton));
    c->addProperty(accessorProperty("MinimizeButton", &W::MinimizeButton, &W::setMinimizeButton));
    c->addProperty(storedProperty<W>("MacProcID", PropertyType::Int32));
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

Window::Window() : Window(staticClass()) {}

Window::Window(const ClassInfo& cls) : Object(cls), widget_(new WindowWidget(*this)) {
  contents_ = widget_->contents();
  contents_->setMinimumSize(minWidth_, minHeight_);
  resizeWidgetToContents();
  if (Ref<Application> app = _GetAppObject()) installMenuBar(app->MenuBar());
}

Window::~Window() {
  controls_.clear();
}

QMainWindow* Window::widget() const { return widget_.get(); }

void Window::Constructor() {
  Ref<Window> self = Ref<Window>::retain(this);
  // Inserted at the front because the open list is kept front-most first.
  lists().open.insert(lists().open.begin(), self);
  bool hasImplicit = std::any_of(lists().implicit.begin(), lists().implicit.end(),
                                 [this](const Ref<Window>& w) { return &w->classInfo() == &classInfo(); });
  // Only the first window of a class becomes its implicit instance; later ones of the same class
  // are listed as open only.
  if (!hasImplicit) lists().implicit.push_back(self);

  // While set, setVisible only stores the value, so the window is not shown halfway through Layout
  // or CreateControls.
  constructing_ = true;
  try {
    Layout();
    CreateControls();
  } catch (...) {
    // Reset before rethrowing so that a failed construction does not leave later setVisible calls
    // ignored.
    constructing_ = false;
    throw;
  }
  constructing_ = false;
  showIfVisible();
  Event_Open();
}

void Window::Event_DropObject(const Ref<DragItem>&, std::int32_t) {}

void Window::AcceptFileDrop(const String& fileTypes) {
  for (std::string& name : splitTypeNames(fileTypes)) acceptedTypes_.push_back(std::move(name));
  acceptsDrops_ = true;
  widget_->setAcceptDrops(true);
}

void Window::Close() {
  // Refuses a second Close from inside Event_Close, as well as one after the window has closed.
  if (closing_ || closed_) return;
  // Keeps the window alive after forget drops it from the open and implicit lists, until the
  // closed list takes its own reference.
  Ref<Window> self = Ref<Window>::retain(this);
  closing_ = true;
  // Run on both the normal and the throwing path, so a throwing Event_Close still hides and
  // delists the window.
  auto finish = [this, &self] {
    closing_ = false;
    closed_ = true;
    if (widget_) widget_->hide();
    forget(this, lists().open);
    forget(this, lists().implicit);
    lists().closed.push_back(self);
    // One queued flush per turn of the event loop serves every window closed during it; without an
    // application object the windows wait for releaseWindowLists.
    if (!lists().flushQueued && QCoreApplication::instance()) {
      lists().flushQueued = true;
      QMetaObject::invokeMethod(QCoreApplication::instance(), &flushClosedWindows, Qt::QueuedConnection);
    }
  };
  try {
    Event_Close();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void Window::closeRequested() {
  dispatchToHandler([this] { Close(); });
}

void Window::dropped(const QMimeData* data, std::int32_t action) {
  // Holds a reference to this window for the whole call, however the drop handler treats the
  // window.
  Ref<Window> self = Ref<Window>::retain(this);
  dispatchToHandler([&] {
    Ref<DragItem> item = dragItemFromDrop(data, acceptedTypes_);
    Event_DropObject(item, action);
  });
}

void Window::activated() {
  auto& open = lists().open;
  auto it = std::find_if(open.begin(), open.end(), [this](const Ref<Window>& w) { return w.get() == this; });
  if (it == open.end() || it == open.begin()) return;
  // Moves only the activated window to the front and keeps the others in order: [A, B, C] with C
  // activated becomes [C, A, B].
  std::rotate(open.begin(), it, it + 1);
}

Ref<RectControl> Window::__New(const String& className) {
  const ClassInfo* cls = ClassRegistry::instance().find(className.utf8());
  // The class must be registered, derive from RectControl and have a factory.
  if (!cls || !cls->derivesFrom(RectControl::staticClass()) || !cls->factory) {
    raiseRuntime("There is no control class named " + className);
  }
  Ref<RectControl> control = checkedCast<RectControl>(cls->factory());
  if (!control) raiseRuntime("The class " + className + " made no control");
  // The control knows its window but is not in controls_ until _AddControl.
  control->window_ = WeakRef<Object>(this);
  return control;
}

void Window::_AddControl(const String& name, const Ref<RectControl>& control) {
  if (!control) raiseNilObject();
  control->setName(name);
  control->window_ = WeakRef<Object>(this);
  // Adding the same control twice keeps one entry, but the name, placement and tab order are
  // applied again.
  if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) controls_.push_back(control);
  control->placeIn(contents_);
  updateTabOrder();
}

Ref<RectControl> Window::_ControlByName(const String& name) const {
  std::string wanted = name.utf8();
  for (const Ref<RectControl>& c : controls_) {
    if (namesEqual(c->Name().utf8(), wanted)) return c;
  }
  return nullptr;
}

void Window::updateTabOrder() {
  std::vector<RectControl*> order;
  for (const Ref<RectControl>& c : controls_) {
    // Controls without a widget take no place in the tab chain.
    if (c->widget()) order.push_back(c.get());
  }
  // The stable sort keeps the order of adding among equal TabIndex values: A, B, C with indices 2,
  // 0, 2 become B, A, C.
  std::stable_sort(order.begin(), order.end(),
                   [](RectControl* a, RectControl* b) { return a->TabIndex() < b->TabIndex(); });
  // Chains each widget to the next, pair by pair.
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1]->widget(), order[i]->widget());
}

void Window::contentsResized(std::int32_t width, std::int32_t height) {
  // The new size is stored even when it is unchanged; controls get only the difference, so 300x300
  // to 350x280 passes dx 50 and dy -20.
  std::int32_t dx = width - width_, dy = height - height_;
  width_ = width;
  height_ = height;
  if (dx == 0 && dy == 0) return;
  for (const Ref<RectControl>& c : controls_) c->windowResized(dx, dy);
}

void Window::setWidth(std::int32_t w) {
  // The upper bound is never below the lower, as std::clamp requires: with MinWidth 64 and
  // MaxWidth 20, a width of 10 or of 100 becomes 64.
  contentsResized(std::clamp(w, minWidth_, std::max(minWidth_, maxWidth_)), height_);
  resizeWidgetToContents();
}

void Window::setHeight(std::int32_t h) {
  contentsResized(width_, std::clamp(h, minHeight_, std::max(minHeight_, maxHeight_)));
  resizeWidgetToContents();
}

// Negative limits are stored as 0.
void Window::setMinWidth(std::int32_t v) { minWidth_ = std::max(0, v); applyContentSizeLimits(); }
void Window::setMinHeight(std::int32_t v) { minHeight_ = std::max(0, v); applyContentSizeLimits(); }
void Window::setMaxWidth(std::int32_t v) { maxWidth_ = std::max(0, v); applyContentSizeLimits(); }
void Window::setMaxHeight(std::int32_t v) { maxHeight_ = std::max(0, v); applyContentSizeLimits(); }

void Window::applyContentSizeLimits() {
  // QWidget's limit is 16777215; the window's own values are read back as set.
  constexpr std::int32_t kQtMax = QWIDGETSIZE_MAX;
  if (resizeable_) {
    contents_->setMinimumSize(minWidth_, minHeight_);
    // Values above Qt's own limit are capped for the widget only; the window's properties keep
    // what was set.
    contents_->setMaximumSize(std::min(std::max(minWidth_, maxWidth_), kQtMax),
                              std::min(std::max(minHeight_, maxHeight_), kQtMax));
  } else {
    // A window that cannot be resized is fixed at its current content size.
    contents_->setFixedSize(width_, height_);
  }
}

void Window::resizeWidgetToContents() {
  int menuHeight = 0;
  // The menu bar sits above the contents, so the top-level widget is made taller by its height
  // when it is shown.
  if (QWidget* bar = widget_->menuWidget(); bar && menuBarVisible_) menuHeight = bar->sizeHint().height();
  widget_->resize(width_, height_ + menuHeight);
  // Sets the fixed size again, because width_ and height_ may just have changed.
  if (!resizeable_) applyContentSizeLimits();
}

void Window::setTitle(String title) {
  title_ = std::move(title);
  widget_->setWindowTitle(toQString(title_));
}

void Window::setVisible(bool v) {
  visible_ = v;
  if (constructing_) return;  // shown once the controls exist
  if (v) showIfVisible();
  else widget_->hide();
}

void Window::showIfVisible() {
  // A closed window is never shown again.
  if (!visible_ || closed_) return;
  if (fullScreen_) widget_->showFullScreen();
  else widget_->show();
}

void Window::setHasBackColor(bool v) {
  hasBackColor_ = v;
  // Reapplies the stored colour so that the palette follows the new flag.
  setBackColor(backColor_);
}

void Window::setBackColor(Color c) {
  backColor_ = c;
  contents_->setAutoFillBackground(hasBackColor_);
  QPalette palette = contents_->palette();
  if (hasBackColor_) palette.setColor(QPalette::Window, toQColor(c));
  else palette = QPalette();
  contents_->setPalette(palette);
}

void Window::setFullScreen(bool v) {
  fullScreen_ = v;
  // A hidden window takes FullScreen when it is next shown, through showIfVisible.
  if (widget_->isVisible()) {
    if (v) widget_->showFullScreen();
    else widget_->showNormal();
  }
}

void Window::setMenuBarVisible(bool v) {
  menuBarVisible_ = v;
  if (QWidget* bar = widget_->menuWidget()) bar->setVisible(v);
  resizeWidgetToContents();
}

void Window::setCloseButton(bool v) { closeButton_ = v; applyWindowFlags(); }
void Window::setResizeable(bool v) { resizeable_ = v; applyContentSizeLimits(); applyWindowFlags(); }
void Window::setMaximizeButton(bool v) { maximizeButton_ = v; applyWindowFlags(); }
void Window::setMinimizeButton(bool v) { minimizeButton_ = v; applyWindowFlags(); }

void Window::applyWindowFlags() {
  // CustomizeWindowHint leaves only the buttons that are added below.
  Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint;
  if (closeButton_) flags |= Qt::WindowCloseButtonHint;
  if (minimizeButton_) flags |= Qt::WindowMinimizeButtonHint;
  // A maximize button appears only when the window can also be resized.
  if (maximizeButton_ && resizeable_) flags |= Qt::WindowMaximizeButtonHint;
  // Returns early when nothing changed, because setting the flags would hide the window for no
  // gain.
  if (flags == widget_->windowFlags()) return;
  bool shown = widget_->isVisible();
  widget_->setWindowFlags(flags);  // hides a shown window
  if (shown) widget_->show();
}

void Window::installMenuBar(const Ref<MenuBar>& bar) {
  if (!bar) {
    // A nil bar removes the present one and deletes it.
    if (QWidget* old = widget_->menuWidget()) {
      widget_->setMenuWidget(nullptr);
      delete old;
    }
  } else {
    auto* qtBar = new QMenuBar;
    buildMenuBar(*bar, *qtBar);
    widget_->setMenuBar(qtBar);  // deletes the one it replaces
    qtBar->setVisible(menuBarVisible_);
  }
  resizeWidgetToContents();
}

Ref<Window> WindowAt(std::int32_t index) {
  const auto& open = lists().open;
  // Negative indexes and indexes past the end give nil.
  if (index < 0 || static_cast<std::size_t>(index) >= open.size()) return nullptr;
  return open[static_cast<std::size_t>(index)];
}

std::int32_t WindowCount() { return static_cast<std::int32_t>(lists().open.size()); }

Ref<Window> _GetImplicitWindow(const String& className) {
  std::string name = className.utf8();
  // Searches the implicit list, which has at most one window per class.
  for (const Ref<Window>& w : lists().implicit) {
    if (namesEqual(w->classInfo().name(), name)) return w;
  }
  return nullptr;
}

void releaseWindowLists() {
  // Taken out first: releasing a window may run code that looks at the lists.
  std::vector<Ref<Window>> open = std::move(lists().open);
  std::vector<Ref<Window>> implicit = std::move(lists().implicit);
  lists().open.clear();
  lists().implicit.clear();
  // Each open window is hidden before the references to it are dropped.
  for (const Ref<Window>& w : open) {
    if (w->widget()) w->widget()->hide();
  }
  open.clear();
  implicit.clear();
  // Also releases the closed windows that are still waiting for their queued flush.
  flushClosedWindows();
}

}  // namespace qx
