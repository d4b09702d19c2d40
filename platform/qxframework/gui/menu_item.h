// Menus: `MenuItem` with its children, `MenuBar` (the bar's items are the
// menus), and `QuitMenuItem`. Choosing an item runs the application's menu
// handler of the item's name; the quit item quits when no handler takes it.
#pragma once

#include <cstdint>
#include <vector>

#include <QKeySequence>

#include "gui/property_support.h"
#include "runtime/class_info.h"
#include "runtime/object.h"
#include "runtime/string.h"

class QMenuBar;

namespace qx {

class MenuItem : public Object {
 public:
  MenuItem();
  static const ClassInfo& staticClass();

  // The framework's default construction of an item.
  void Constructor();

  String Name() const { return name_; }
  void setName(String v) { name_ = std::move(v); }
  String Text() const { return text_; }
  void setText(String v) { text_ = std::move(v); }
  bool AutoEnable() const { return autoEnable_; }
  void setAutoEnable(bool v) { autoEnable_ = v; }
  bool Enabled() const { return enabled_; }
  void setEnabled(bool v) { enabled_ = v; }
  String KeyboardShortcut() const { return shortcut_; }
  void setKeyboardShortcut(String v) { shortcut_ = std::move(v); }

  void Append(const Ref<MenuItem>& item);
  // The direct child of that name (case-insensitive), or nil.
  Ref<MenuItem> Child(const String& name) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(children_.size()); }
  // The child at a 0-based index; raises for an index out of range.
  Ref<MenuItem> Item(std::int32_t index) const;

  // What choosing the item does when no menu handler takes its name.
  virtual void defaultAction() {}

 protected:
  explicit MenuItem(const ClassInfo& cls);

 private:
  String name_, text_, shortcut_;
  bool autoEnable_ = true, enabled_ = true;
  std::vector<Ref<MenuItem>> children_;
};

class MenuBar : public MenuItem {
 public:
  MenuBar();
  static const ClassInfo& staticClass();

 protected:
  explicit MenuBar(const ClassInfo& cls);
};

class QuitMenuItem : public MenuItem {
 public:
  QuitMenuItem();
  static const ClassInfo& staticClass();
  void defaultAction() override;
};

// "Cmd+W" as Qt's key sequence on this platform: the Command key is Control
// here (Ctrl+W). A bare key means Command and that key, as on the Mac. Empty
// or unreadable text gives no shortcut.
QKeySequence shortcutFromText(const String& text);

// Fills a Qt menu bar from the framework's bar.
void buildMenuBar(const MenuBar& bar, QMenuBar& qtBar);

// What choosing an item does: the application's handler of its name, else
// the item's own action.
void chooseMenuItem(MenuItem& item);

}  // namespace qx
