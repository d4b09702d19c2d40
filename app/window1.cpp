// Window1's class description, layout, controls and event hookups.
#include "app/window1.h"

#include "app/window1_property_lists.h"
#include "gui/property_list.h"

namespace app {

using namespace qx;

namespace {

// Builds a member entry whose only attribute is Public scope. _CreateControls0 is written out in
// full below because it also needs the Hidden attribute.
MemberInfo publicMember(const char* name, const char* signature) {
  return {name, signature, {{"__Scope", "Public"}}};
}

// Looks the control up by name on the window and casts it to T with checkedCast. A null window
// raises the nil-object error before the lookup.
template <class T>
Ref<T> controlNamed(Window1* window, const char* name) {
  if (!window) raiseNilObject();
  return checkedCast<T>(window->_ControlByName(String(name)));
}

}  // namespace

// The description is built once, on the first call, by an immediately invoked lambda. It is
// heap-allocated and never freed, so the returned reference stays valid for the rest of the
// program.
const ClassInfo& Window1::staticClass() {
  static ClassInfo* cls = [] {
    auto* c = new ClassInfo("Window1.Window1", &Window::staticClass());
    c->attributes = {{"__Scope", "Public"}};
    c->members = {
        publicMember("Layout", "(  )"),
        publicMember("CreateControls", "(  )"),
        {"_CreateControls0", "(  )", {{"__Scope", "Public"}, {"Hidden", ""}}},
        publicMember("TextArea1", "(  ) as TextArea"),
        publicMember("Canvas1", "(  ) as Canvas"),
        publicMember("Label1", "(  ) as Label"),
        publicMember("PopupArrow1", "(  ) as PopupArrow"),
        publicMember("Canvas1_Paint", "( Canvas, Graphics )"),
        publicMember("PopupArrow1_MouseDown", "( PopupArrow, Int32, Int32 ) as Boolean"),
        publicMember("Event_Open", "(  )"),
        publicMember("Event_DropObject", "( DragItem, Int32 )"),
        publicMember("Event_Close", "(  )"),
        publicMember("setMessage", "( Boolean, Int32 )"),
    };
    // The private fields, readable by name for the framework's introspection.
    c->addProperty({"OK", PropertyType::Boolean,
                    [](Object& o) -> PropertyValue { return static_cast<Window1&>(o).OK; }, {}});
    // The Int32Array is handed back as an object reference, so introspection reads the array
    // itself rather than a copy of its values.
    c->addProperty({"arrPos", PropertyType::Object,
                    [](Object& o) -> PropertyValue { return Ref<Object>(static_cast<Window1&>(o).arrPos); }, {}});
    c->addProperty({"arrLen", PropertyType::Object,
                    [](Object& o) -> PropertyValue { return Ref<Object>(static_cast<Window1&>(o).arrLen); }, {}});
    // Lets the framework create a Window1 from its description alone. The factory does not call
    // Constructor.
    c->factory = [] { return Ref<Object>(make<Window1>()); };
    return c;
  }();
  return *cls;
}

// Both arrays are made here and are not replaced in this file, so the event code can call them
// without a null check.
Window1::Window1() : Window(staticClass()), arrPos(make<Int32Array>()), arrLen(make<Int32Array>()) {}

void Window1::Layout() { _SetProperties(*this, String(window1_lists::windowList())); }

void Window1::CreateControls() { _CreateControls0(); }

// Each control is created by class name, constructed, and registered under its name. The accessors
// below find it again under that name.
void Window1::_CreateControls0() {
  auto addControl = [this](const char* className, const char* name) {
    Ref<RectControl> control = __New(String(className));
    control->Constructor();
    _AddControl(String(name), control);
  };

  addControl("TextArea", "TextArea1");
  {
    // The font is set before the property list is applied.
    auto t = controlNamed<TextArea>(this, "TextArea1");
    t->font().setTextSize(18.0f);
    t->font().setTextUnit(0);
    _SetProperties(*controlNamed<TextArea>(this, "TextArea1"), String(window1_lists::textArea1List()));
  }

  addControl("Canvas", "Canvas1");
  _SetProperties(*controlNamed<Canvas>(this, "Canvas1"), String(window1_lists::canvas1List()));
  // The handler receives the window as a plain Object and casts it back to Window1. Its signature
  // string matches the one in the class description's member entry.
  controlNamed<Canvas>(this, "Canvas1")
      ->attachEvent(Canvas::Paint, make<Canvas::PaintHandler>(
                                       *this,
                                       [](Object& window, Canvas& sender, Graphics& g) {
                                         static_cast<Window1&>(window).Canvas1_Paint(sender, g);
                                       },
                                       "( Canvas, Graphics )"));

  addControl("Label", "Label1");
  {
    auto l = controlNamed<Label>(this, "Label1");
    l->font().setTextSize(13.0f);
    l->font().setTextUnit(0);
    _SetProperties(*controlNamed<Label>(this, "Label1"), String(window1_lists::label1List()));
  }

  addControl("PopupArrow", "PopupArrow1");
  _SetProperties(*controlNamed<PopupArrow>(this, "PopupArrow1"), String(window1_lists::popupArrow1List()));
  // The Boolean that PopupArrow1_MouseDown returns is passed back to the framework as the
  // handler's result.
  controlNamed<PopupArrow>(this, "PopupArrow1")
      ->attachEvent(PopupArrow::MouseDown,
                    make<PopupArrow::MouseDownHandler>(
                        *this,
                        [](Object& window, PopupArrow& sender, std::int32_t x, std::int32_t y) {
                          return static_cast<Window1&>(window).PopupArrow1_MouseDown(sender, x, y);
                        },
                        "( PopupArrow, Int32, Int32 ) as Boolean"));
}

// Each call searches by name again, and nothing is cached.
Ref<TextArea> Window1::TextArea1() { return controlNamed<TextArea>(this, "TextArea1"); }
Ref<Canvas> Window1::Canvas1() { return controlNamed<Canvas>(this, "Canvas1"); }
Ref<Label> Window1::Label1() { return controlNamed<Label>(this, "Label1"); }
Ref<PopupArrow> Window1::PopupArrow1() { return controlNamed<PopupArrow>(this, "PopupArrow1"); }

namespace globals {

// Returns the window registered under "Window1.Window1" if there is one. Otherwise it makes a new
// one and runs Constructor on it before casting.
Ref<app::Window1> Window1() {
  Ref<Window> window = _GetImplicitWindow(String("Window1.Window1"));
  if (!window) {
    auto fresh = make<app::Window1>();
    fresh->Constructor();
    window = fresh;
  }
  return checkedCast<app::Window1>(window);
}

}  // namespace globals
}  // namespace app
