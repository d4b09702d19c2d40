// `Application`: the single application object, with its menu bar and the
// handlers of menu commands, found by the menu item's name.
#pragma once

#include <map>
#include <string>

#include "runtime/class_info.h"
#include "runtime/delegate.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace qx {

class MenuBar;

using MenuHandler = Delegate<bool()>;

class Application : public Object {
 public:
  Application();
  ~Application() override;
  static const ClassInfo& staticClass();

  Ref<qx::MenuBar> MenuBar() const { return menuBar_; }
  // Also shows the bar in every open window.
  void setMenuBar(const Ref<qx::MenuBar>& bar);

  // Installs the handler of the menu item of that name (case-insensitive); a
  // True result means the command has been handled.
  void _AddMenuHandler(const String& itemName, const Ref<MenuHandler>& handler);

  // Runs the handler of that item; false when there is none or it did not
  // handle the command.
  bool _HandleMenuCommand(const String& itemName);

 protected:
  explicit Application(const ClassInfo& cls);

 private:
  Ref<qx::MenuBar> menuBar_;
  std::map<std::string, Ref<MenuHandler>> handlers_;  // keyed by lower-case name
};

}  // namespace qx
