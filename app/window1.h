// Window1: the checker's one window. It shows the dropped item's POSIX path in
// TextArea1, marks every character that NFKC changes in red, reports the
// outcome with an icon (Canvas1) and a message (Label1), and lets the arrow
// (PopupArrow1) step through the marks.
#pragma once

#include <cstdint>

#include "gui/canvas.h"
#include "gui/drag_item.h"
#include "gui/graphics.h"
#include "gui/label.h"
#include "gui/popup_arrow.h"
#include "gui/text_area.h"
#include "gui/window.h"
#include "runtime/array.h"

namespace app {

class Window1 : public qx::Window {
 public:
  Window1();
  static const qx::ClassInfo& staticClass();

  // Construction: the window's property list, then its controls.
  void Layout() override;
  void CreateControls() override;
  virtual void _CreateControls0();

  // The window's controls, found by name (a reference of the caller's own).
  virtual qx::Ref<qx::TextArea> TextArea1();
  virtual qx::Ref<qx::Canvas> Canvas1();
  virtual qx::Ref<qx::Label> Label1();
  virtual qx::Ref<qx::PopupArrow> PopupArrow1();

  // Control events.
  virtual void Canvas1_Paint(qx::Canvas& sender, qx::Graphics& g);
  virtual bool PopupArrow1_MouseDown(qx::PopupArrow& sender, std::int32_t x, std::int32_t y);

  // Window events: drops are accepted on open, checked on drop; closing quits.
  void Event_Open() override;
  void Event_DropObject(const qx::Ref<qx::DragItem>& obj, std::int32_t action) override;
  void Event_Close() override;

  // Reports a check's outcome: the icon, the message and its colour, and the
  // application comes to the front.
  virtual void setMessage(bool ok, std::int32_t count);

 private:
  // True until a check finds a difference; chooses the icon.
  bool OK = true;
  // One entry per mark in text order: its start and length in UTF-16 code
  // units, as the text area reported them.
  qx::Ref<qx::Int32Array> arrPos;
  qx::Ref<qx::Int32Array> arrLen;
};

namespace globals {
// The implicit instance: the main window, made on the first request.
qx::Ref<app::Window1> Window1();
}  // namespace globals

// The all-well and count messages, and their colours.
inline constexpr std::uint32_t kAllWellColor = 0x50528B;
inline constexpr std::uint32_t kMarksColor = 0x9F005E;
inline constexpr std::uint32_t kMarkTextColor = 0xFF0000;

}  // namespace app
