/*
 * Implements the application object: its class description registers one object property, MenuBar,
 * whose setter accepts only a MenuBar or nil. The stored bar is pushed into every open window, but
 * only when this object is the one _GetAppObject returns. Menu handlers live in a map keyed by the
 * item name's UTF-8 bytes lowered with lowerAscii, so a handler added for "Quit" is found by
 * "QUIT".
 */
#include "gui/application.h"

#include <algorithm>

#include "gui/framework_run.h"
#include "gui/menu_item.h"
#include "gui/property_support.h"
#include "gui/window.h"

namespace qx {

namespace {
// Only the ASCII letters A to Z are lowered; every other byte passes unchanged, so "É" and "é"
// remain different keys.
std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

Ref<Object> menuBarAsObject(const Application& app) { return app.MenuBar(); }
}  // namespace

const ClassInfo& Application::staticClass() {
  // Built once on first call; the ClassInfo is allocated and never freed, so the reference held by
  // the registry and returned here stays valid.
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("Application");
    c->factory = [] { return Ref<Object>(make<Application>()); };
    PropertyInfo bar;
    bar.name = "MenuBar";
    bar.type = PropertyType::Object;
    bar.get = [](Object& o) -> PropertyValue { return menuBarAsObject(propertyOwner<Application>(o, "MenuBar")); };
    bar.set = [](Object& o, const PropertyValue& v) {
      Ref<Object> value = propertyValueAs<Ref<Object>>(v, "MenuBar");
      Ref<qx::MenuBar> typed = checkedCast<qx::MenuBar>(value);
      // Nil passes through and clears the bar; only a non-nil object of some other class is
      // refused.
      if (value && !typed) raiseRuntime("MenuBar must be a MenuBar");
      propertyOwner<Application>(o, "MenuBar").setMenuBar(typed);
    };
    c->addProperty(std::move(bar));
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

Application::Application() : Application(staticClass()) {}
Application::Application(const ClassInfo& cls) : Object(cls) {}
Application::~Application() = default;

void Application::setMenuBar(const Ref<qx::MenuBar>& bar) {
  menuBar_ = bar;
  if (_GetAppObject().get() != this) return;  // shown once registered
  for (std::int32_t i = 0; i < WindowCount(); ++i) WindowAt(i)->installMenuBar(bar);
}

void Application::_AddMenuHandler(const String& itemName, const Ref<MenuHandler>& handler) {
  if (!handler) raiseNilObject();
  // Replaces any handler already stored under the same lowered name.
  handlers_[lowerAscii(itemName.utf8())] = handler;
}

bool Application::_HandleMenuCommand(const String& itemName) {
  auto it = handlers_.find(lowerAscii(itemName.utf8()));
  if (it == handlers_.end()) return false;
  Ref<MenuHandler> handler = it->second;  // the handler may replace itself
  return handler->invoke();
}

}  // namespace qx
