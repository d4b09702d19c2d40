/*
 * Menus with their Qt form. A MenuItem keeps a name, caption, shortcut, enabled flag and child
 * items; MenuBar and QuitMenuItem register as its subclasses. buildMenuBar turns each top-level
 * item into a Qt menu and fills it recursively: "-" gives a separator, an item with children gives
 * a submenu, and any other item gives an action. Triggering an action runs chooseMenuItem through
 * dispatchToHandler. chooseMenuItem offers the item's name to the application's menu handler first
 * and falls back to the item's defaultAction; QuitMenuItem's action quits with status 0.
 */
#include "gui/menu_item.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include "gui/application.h"
#include "gui/event_dispatch.h"
#include "gui/framework_run.h"
#include "gui/qt_text.h"

namespace qx {

namespace {

void addItemProperties(ClassInfo& c) {
  using M = MenuItem;
  c.addProperty(accessorProperty("Name", &M::Name, &M::setName));
  c.addProperty(accessorProperty("Text", &M::Text, &M::setText));
  c.addProperty(accessorProperty("AutoEnable", &M::AutoEnable, &M::setAutoEnable));
  c.addProperty(accessorProperty("Enabled", &M::Enabled, &M::setEnabled));
  c.addProperty(accessorProperty("KeyboardShortcut", &M::KeyboardShortcut, &M::setKeyboardShortcut));
}

const ClassInfo& registered(ClassInfo* c) {
  ClassRegistry::instance().add(*c);
  return *c;
}

}  // namespace

const ClassInfo& MenuItem::staticClass() {
  static const ClassInfo& cls = [] {
    auto* c = new ClassInfo("MenuItem");
    c->factory = [] { return Ref<Object>(make<MenuItem>()); };
    addItemProperties(*c);
    // A lambda returning the reference directly would deduce ClassInfo by value and copy it; the
    // reference_wrapper lets the static reference bind to the registered object itself.
    return std::ref(registered(c));
  }();
  return cls;
}

const ClassInfo& MenuBar::staticClass() {
  static const ClassInfo& cls = [] {
    auto* c = new ClassInfo("MenuBar", &MenuItem::staticClass());
    c->factory = [] { return Ref<Object>(make<MenuBar>()); };
    return std::ref(registered(c));
  }();
  return cls;
}

const ClassInfo& QuitMenuItem::staticClass() {
  static const ClassInfo& cls = [] {
    auto* c = new ClassInfo("QuitMenuItem", &MenuItem::staticClass());
    c->factory = [] { return Ref<Object>(make<QuitMenuItem>()); };
    return std::ref(registered(c));
  }();
  return cls;
}

MenuItem::MenuItem() : MenuItem(staticClass()) {}
// The protected constructors take the class, so a subclass object is recorded under its own
// ClassInfo.
MenuItem::MenuItem(const ClassInfo& cls) : Object(cls) {}
MenuBar::MenuBar() : MenuBar(staticClass()) {}
MenuBar::MenuBar(const ClassInfo& cls) : MenuItem(cls) {}
QuitMenuItem::QuitMenuItem() : MenuItem(staticClass()) {}

void MenuItem::Constructor() {
  enabled_ = true;
  autoEnable_ = true;
}

void MenuItem::Append(const Ref<MenuItem>& item) {
  if (!item) raiseNilObject();
  if (item.get() == this) raiseRuntime("A menu item cannot contain itself");
  children_.push_back(item);
}

// Compares with namesEqual on the UTF-8 forms and answers the first match.
Ref<MenuItem> MenuItem::Child(const String& name) const {
  std::string wanted = name.utf8();
  for (const Ref<MenuItem>& child : children_) {
    if (namesEqual(child->Name().utf8(), wanted)) return child;
  }
  return nullptr;
}

Ref<MenuItem> MenuItem::Item(std::int32_t index) const {
  if (index < 0 || index >= Count()) raiseRuntime("Menu item index out of bounds");
  return children_[static_cast<std::size_t>(index)];
}

void QuitMenuItem::defaultAction() { Quit(0); }

// The last '+' part is the key and the others are modifiers. "Cmd+Shift+S" gives Control+Shift+S;
// "W" gives Control+W; "Ctrl+K" gives Meta+K. An unknown modifier, an empty key as in "Cmd+", or a
// key that is not exactly one plain key gives an empty sequence.
QKeySequence shortcutFromText(const String& text) {
  QStringList parts = toQString(text).trimmed().split(QLatin1Char('+'));
  if (parts.isEmpty() || parts.back().trimmed().isEmpty()) return {};
  QString key = parts.takeLast().trimmed();
  Qt::KeyboardModifiers modifiers;
  for (const QString& raw : parts) {
    QString m = raw.trimmed().toLower();
    if (m == u"cmd" || m == u"command") modifiers |= Qt::ControlModifier;
    else if (m == u"shift") modifiers |= Qt::ShiftModifier;
    else if (m == u"option" || m == u"alt" || m == u"opt") modifiers |= Qt::AltModifier;
    else if (m == u"ctrl" || m == u"control") modifiers |= Qt::MetaModifier;
    else return {};
  }
  if (parts.isEmpty()) modifiers |= Qt::ControlModifier;
  QKeySequence keyOnly = QKeySequence::fromString(key, QKeySequence::PortableText);
  if (keyOnly.count() != 1 || keyOnly[0].keyboardModifiers() != Qt::NoModifier ||
      keyOnly[0].key() == Qt::Key_unknown) {
    return {};
  }
  return QKeySequence(QKeyCombination(modifiers, keyOnly[0].key()));
}

void chooseMenuItem(MenuItem& item) {
  // Holds a reference, so the item stays alive even if the handler drops the last other one.
  Ref<MenuItem> keep = Ref<MenuItem>::retain(&item);
  Ref<Application> app = _GetAppObject();
  // A handler that answers true takes the command, and the item's defaultAction is skipped.
  if (app && app->_HandleMenuCommand(item.Name())) return;
  item.defaultAction();
}

namespace {

QString menuCaption(const MenuItem& item) {
  // An ampersand is shown as it is, not taken as a mnemonic.
  return toQString(item.Text()).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void fillMenu(const MenuItem& parent, QMenu& menu) {
  for (std::int32_t i = 0; i < parent.Count(); ++i) {
    Ref<MenuItem> item = parent.Item(i);
    // A caption of exactly "-" becomes a separator, whatever the item's children.
    if (item->Text() == String("-")) {
      menu.addSeparator();
    } else if (item->Count() > 0) {
      QMenu* sub = menu.addMenu(menuCaption(*item));
      sub->setObjectName(toQString(item->Name()));
      fillMenu(*item, *sub);
    } else {
      QAction* action = menu.addAction(menuCaption(*item));
      action->setObjectName(toQString(item->Name()));
      action->setShortcut(shortcutFromText(item->KeyboardShortcut()));
      action->setEnabled(item->Enabled());
      // Qt keeps no reference: the item may go while its action still exists.
      WeakRef<MenuItem> weak(item);
      QObject::connect(action, &QAction::triggered, [weak] {
        // If the item is already gone, the click does nothing.
        if (Ref<MenuItem> chosen = weak.lock()) dispatchToHandler([&] { chooseMenuItem(*chosen); });
      });
    }
  }
}

}  // namespace

void buildMenuBar(const MenuBar& bar, QMenuBar& qtBar) {
  for (std::int32_t i = 0; i < bar.Count(); ++i) {
    // Every top-level item becomes a menu captioned with its text, even when it has no children.
    Ref<MenuItem> top = bar.Item(i);
    QMenu* menu = qtBar.addMenu(menuCaption(*top));
    menu->setObjectName(toQString(top->Name()));
    fillMenu(*top, *menu);
  }
}

}  // namespace qx
