/*
 * Implements the arrow control: a Qt widget paints a style arrow and turns left-button input into
 * calls on its owning PopupArrow, which raises MouseDown, MouseDrag and MouseUp. Facing is
 * declared twice: as a host record whose functions reach the control through arrowOf, and as a
 * framework property whose accessors look those functions up again by signature string.
 * staticClass builds the class and registers both on first use.
 */
#include "gui/popup_arrow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "host/plugin_call.h"
#include "host/plugin_entry_table.h"
#include "host/plugin_registration.h"

namespace qx {

namespace {

// Null both for a null handle and for an object that is not a PopupArrow, so the record functions
// then read 0 and ignore writes.
PopupArrow* arrowOf(VELTobjectStruct* object) {
  return object ? dynamic_cast<PopupArrow*>(Object::fromABI(object)) : nullptr;
}

// The record functions, called by the host's shapes: (object, param) and
// (object, param, value).
std::int32_t facingGet(VELTobjectStruct* object, std::int32_t) {
  PopupArrow* arrow = arrowOf(object);
  return arrow ? arrow->facing() : 0;
}

void facingSet(VELTobjectStruct* object, std::int32_t, std::int32_t value) {
  if (PopupArrow* arrow = arrowOf(object)) arrow->setFacing(value);
}

// propertyCount in the record below must match this array's single entry.
VELTproperty gArrowProperties[] = {
    {0, "Facing", "Integer", kVELTPropertyFlags, reinterpret_cast<std::uintptr_t>(&facingGet),
     reinterpret_cast<std::uintptr_t>(&facingSet), 0, 0, 0, 0, 0, 0},
};

VELTclassDefinition gArrowRecord = [] {
  VELTclassDefinition r{};
  r.version = 12;
  r.name = "PopupArrow";
  r.properties = reinterpret_cast<std::uintptr_t>(gArrowProperties);
  r.propertyCount = 1;
  r.flags = kVELTClassFlags;
  return r;
}();

constexpr const char* kFacingGet = "PopupArrow.Facing.Get";
constexpr const char* kFacingSet = "PopupArrow.Facing.Set";

// Facing in property lists goes the way the application's own calls go:
// through the functions bound to the signature strings.
PropertyInfo facingProperty() {
  PropertyInfo info;
  info.name = "Facing";
  info.type = PropertyType::Int32;
  // The entry point is looked up by signature on every call, with the host's parameter for that
  // signature or 0 when it has none.
  info.get = [](Object& o) -> PropertyValue {
    auto param = host::pluginPropertyParam(kFacingGet).value_or(0);
    return host::callPluginSlot<std::int32_t>(RuntimeLookupPluginEntrypoint(kFacingGet), kFacingGet, o.abi(),
                                              param);
  };
  // The value is converted to Int32 first, so a Boolean True sets facing 1, west.
  info.set = [](Object& o, const PropertyValue& v) {
    auto param = host::pluginPropertyParam(kFacingSet).value_or(0);
    host::callPluginSlot<void>(RuntimeLookupPluginEntrypoint(kFacingSet), kFacingSet, o.abi(), param,
                               propertyValueAs<std::int32_t>(v, "Facing"));
  };
  return info;
}

}  // namespace

void registerPopupArrowRecords() {
  // The static makes repeated calls register the record only once.
  static const bool registered = host::registerPluginClassExtension(&gArrowRecord);
  (void)registered;
}

const ClassInfo& PopupArrow::staticClass() {
  // Built once and kept for the program's life; the class enters the registry before its host
  // records are registered.
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("PopupArrow", &RectControl::staticClass());
    c->factory = [] { return Ref<Object>(make<PopupArrow>()); };
    c->events = {"MouseDown", "MouseDrag", "MouseUp"};
    c->addProperty(facingProperty());
    ClassRegistry::instance().add(*c);
    registerPopupArrowRecords();
    return *c;
  }();
  return cls;
}

// staticClass runs before the widget is built, so the first arrow constructed registers the class.
// NoFocus keeps a click from taking the keyboard focus.
PopupArrow::PopupArrow() : RectControl(staticClass(), new PopupArrowWidget(*this)) {
  widget()->setFocusPolicy(Qt::NoFocus);
}

// The widget holds a reference to this control, so it goes here while the control is still whole.
PopupArrow::~PopupArrow() { destroyWidget(); }

// No range check: any value is stored, and values outside 1 to 3 paint as east.
void PopupArrow::setFacing(std::int32_t facing) {
  facing_ = facing;
  if (widget()) widget()->update();
}

void PopupArrow::pressed(std::int32_t x, std::int32_t y) {
  // The control stays retained for the handler call; tracking_ takes the handler's answer, and
  // only True lets this press's drags and release through.
  Ref<PopupArrow> self = Ref<PopupArrow>::retain(this);
  tracking_ = raiseEventFor<MouseDownHandler>(MouseDown, false, *this, x, y);
}

void PopupArrow::dragged(std::int32_t x, std::int32_t y) {
  if (!tracking_) return;
  Ref<PopupArrow> self = Ref<PopupArrow>::retain(this);
  raiseEvent<MouseHandler>(MouseDrag, *this, x, y);
}

void PopupArrow::released(std::int32_t x, std::int32_t y) {
  if (!tracking_) return;
  tracking_ = false;
  Ref<PopupArrow> self = Ref<PopupArrow>::retain(this);
  raiseEvent<MouseHandler>(MouseUp, *this, x, y);
}

void PopupArrowWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  QStyle::PrimitiveElement arrow = QStyle::PE_IndicatorArrowRight;
  // East is the default: Facing 0, or any other value such as 7, draws PE_IndicatorArrowRight.
  switch (owner_.facing()) {
    case PopupArrow::West: arrow = QStyle::PE_IndicatorArrowLeft; break;
    case PopupArrow::North: arrow = QStyle::PE_IndicatorArrowUp; break;
    case PopupArrow::South: arrow = QStyle::PE_IndicatorArrowDown; break;
    default: break;
  }
  style()->drawPrimitive(arrow, &option, &painter, this);
}

void PopupArrowWidget::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to QWidget and never start tracking.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  QPoint p = event->position().toPoint();
  owner_.pressed(p.x(), p.y());
}

void PopupArrowWidget::mouseMoveEvent(QMouseEvent* event) {
  // Every move is forwarded; dragged drops those outside a tracked press.
  QPoint p = event->position().toPoint();
  owner_.dragged(p.x(), p.y());
}

void PopupArrowWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  QPoint p = event->position().toPoint();
  owner_.released(p.x(), p.y());
}

}  // namespace qx
