// `Window`: a top-level Qt window whose contents hold the controls at fixed
// positions. Built from a property list in its Layout event, its controls made
// in its CreateControls event; Open, Close and DropObject are raised to the
// application's overrides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QMainWindow>

#include "gui/property_support.h"
#include "gui/widget_handle.h"
#include "runtime/class_info.h"
#include "runtime/object.h"
#include "runtime/string.h"

class QMimeData;

namespace qx {

class DragItem;
class MenuBar;
class RectControl;
class WindowWidget;

class Window : public Object {
 public:
  Window();
  ~Window() override;
  static const ClassInfo& staticClass();

  // The framework's window construction: raises Layout, then CreateControls,
  // shows the window if its Visible is True, then raises Open. The window is
  // listed among the open windows (which keep it alive) and becomes the
  // implicit instance of its class if there is none yet.
  void Constructor();

  // Construction events and window events; the application overrides them.
  virtual void Layout() {}
  virtual void CreateControls() {}
  virtual void Event_Open() {}
  virtual void Event_Close() {}
  virtual void Event_DropObject(const Ref<DragItem>& item, std::int32_t action);

  // Accepts drops of local files and folders of the named file types (each
  // name followed by ";"). Drops of anything else arrive without a folder item.
  void AcceptFileDrop(const String& fileTypes);
  bool acceptsDrops() const noexcept { return acceptsDrops_; }

  // Raises Close, hides the window and lets the framework drop it.
  void Close();
  bool isClosed() const noexcept { return closed_; }

  // A control of the named class for this window (not yet added).
  Ref<RectControl> __New(const String& className);
  void _AddControl(const String& name, const Ref<RectControl>& control);
  // The first control of that name (case-insensitive), or nil.
  Ref<RectControl> _ControlByName(const String& name) const;
  const std::vector<Ref<RectControl>>& controls() const noexcept { return controls_; }

  // Properties of the window's list.
  std::int32_t Width() const { return width_; }
  void setWidth(std::int32_t w);
  std::int32_t Height() const { return height_; }
  void setHeight(std::int32_t h);
  std::int32_t MinWidth() const { return minWidth_; }
  void setMinWidth(std::int32_t v);
  std::int32_t MinHeight() const { return minHeight_; }
  void setMinHeight(std::int32_t v);
  std::int32_t MaxWidth() const { return maxWidth_; }
  void setMaxWidth(std::int32_t v);
  std::int32_t MaxHeight() const { return maxHeight_; }
  void setMaxHeight(std::int32_t v);
  String Title() const { return title_; }
  void setTitle(String title);
  bool Visible() const { return visible_; }
  void setVisible(bool v);
  bool HasBackColor() const { return hasBackColor_; }
  void setHasBackColor(bool v);
  Color BackColor() const { return backColor_; }
  void setBackColor(Color c);
  bool FullScreen() const { return fullScreen_; }
  void setFullScreen(bool v);
  bool MenuBarVisible() const { return menuBarVisible_; }
  void setMenuBarVisible(bool v);
  bool CloseButton() const { return closeButton_; }
  void setCloseButton(bool v);
  bool Resizeable() const { return resizeable_; }
  void setResizeable(bool v);
  bool MaximizeButton() const { return maximizeButton_; }
  void setMaximizeButton(bool v);
  bool MinimizeButton() const { return minimizeButton_; }
  void setMinimizeButton(bool v);

  StoredProperties& stored() { return stored_; }

  QMainWindow* widget() const;
  QWidget* contents() const { return contents_; }

  // Called by the Qt side.
  void contentsResized(std::int32_t width, std::int32_t height);
  void closeRequested();
  void dropped(const QMimeData* data, std::int32_t action);
  void activated();
  void updateTabOrder();
  // Shows the application's menu bar (nil removes it).
  void installMenuBar(const Ref<MenuBar>& bar);

 protected:
  explicit Window(const ClassInfo& cls);

 private:
  void applyContentSizeLimits();
  void applyWindowFlags();
  void resizeWidgetToContents();
  void showIfVisible();

  WidgetHandle<WindowWidget> widget_;
  QWidget* contents_ = nullptr;  // owned by widget_
  std::vector<Ref<RectControl>> controls_;
  std::vector<std::string> acceptedTypes_;
  StoredProperties stored_;

  std::int32_t width_ = 300, height_ = 300;
  std::int32_t minWidth_ = 64, minHeight_ = 64, maxWidth_ = 32000, maxHeight_ = 32000;
  String title_;
  Color backColor_{0xFFFFFF};
  bool visible_ = false, hasBackColor_ = false, fullScreen_ = false, menuBarVisible_ = true;
  bool closeButton_ = true, resizeable_ = true, maximizeButton_ = true, minimizeButton_ = true;
  bool acceptsDrops_ = false, constructing_ = false, closing_ = false, closed_ = false;
};

// The framework's Window(index): the open windows, front-most first; nil when
// there is no window of that index.
Ref<Window> WindowAt(std::int32_t index);
std::int32_t WindowCount();

// The implicit instance of the window class of that name, or nil.
Ref<Window> _GetImplicitWindow(const String& className);

// The framework's lists of windows (tests read them; the end of the run
// releases them).
void releaseWindowLists();

}  // namespace qx
