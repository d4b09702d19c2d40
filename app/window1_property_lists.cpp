/*
 * Builds the byte lists that give the window and its four controls their first property values. A
 * private ListWriter appends typed entries to one buffer in the order of the chained calls, and
 * each list function then moves that buffer out. Each list sits in a function-local static, so its
 * bytes are built on the first call and the same reference is returned after that. Callers that
 * pass it to _SetProperties wrap it in a qx::String.
 */
#include "app/window1_property_lists.h"

#include <cstdint>
#include <string_view>

namespace app::window1_lists {

namespace {

// Writes entries in the list format: Int32 as four bytes, most significant
// first; Boolean as one byte; Color as red, green, blue; String as a four-byte
// byte count, most significant first, then the UTF-8 bytes.
class ListWriter {
 public:
  // The value goes through an unsigned cast so that negative numbers keep their two's-complement
  // bits; for example, -1 is written as FF FF FF FF.
  ListWriter& int32(std::string_view name, std::int32_t value) {
    key(name);
    putBigEndian(static_cast<std::uint32_t>(value));
    return *this;
  }
  // Takes exactly one byte, 01 for true and 00 for false, with no length prefix.
  ListWriter& boolean(std::string_view name, bool value) {
    key(name);
    bytes_.push_back(value ? '\x01' : '\x00');
    return *this;
  }
  // Takes 0xRRGGBB and writes only the low 24 bits; any top byte is dropped. For example, 0x3C407D
  // is written as 3C 40 7D.
  ListWriter& color(std::string_view name, std::uint32_t rgb) {
    key(name);
    bytes_.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    bytes_.push_back(static_cast<char>((rgb >> 8) & 0xFF));
    bytes_.push_back(static_cast<char>(rgb & 0xFF));
    return *this;
  }
  // The prefix counts UTF-8 bytes, not characters. "Lucida Grande" gets 00 00 00 0D (13), and an
  // empty string is only the four zero bytes.
  ListWriter& string(std::string_view name, std::string_view utf8) {
    key(name);
    putBigEndian(static_cast<std::uint32_t>(utf8.size()));
    bytes_.append(utf8);
    return *this;
  }
  // A control's list begins with its name and the index of no control array.
  ListWriter& control(std::string_view controlName) {
    // INT32_MIN is written as 80 00 00 00. Because of this, every control list starts with "Name "
    // and then its length-prefixed name.
    return string("Name", controlName).int32("Index", INT32_MIN);
  }
  // Moves the buffer out, which leaves the writer's string in a valid but unspecified state. Each
  // list therefore uses its own temporary writer and calls done once.
  std::string done() { return std::move(bytes_); }

 private:
  // Names have no length and no terminator; the single space is the only thing between a name and
  // its value. For that reason, names must not contain a space.
  void key(std::string_view name) {
    bytes_.append(name);
    bytes_.push_back(' ');
  }
  // Writes the most significant byte first by shifting 24, 16, 8 and 0. For example, 515 (0x203)
  // becomes 00 00 02 03.
  void putBigEndian(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
  std::string bytes_;
};

}  // namespace

// The minimum and starting height are both 130, so the window can only be resized taller. The
// minimum width of 400 is below the starting width of 515.
const std::string& windowList() {
  static const std::string list = ListWriter()
                                      .int32("Placement", 0)
                                      .int32("Width", 515)
                                      .int32("Height", 130)
                                      .int32("MinWidth", 400)
                                      .int32("MinHeight", 130)
                                      .int32("MaxWidth", 32000)
                                      .int32("MaxHeight", 32000)
                                      .int32("Frame", 0)
                                      .boolean("Composite", true)
                                      .boolean("HasBackColor", true)
                                      .color("BackColor", 0xFFFFFF)
                                      .string("Title", "Quelba Checker")
                                      .boolean("Visible", true)
                                      .boolean("FullScreen", false)
                                      .boolean("MenuBarVisible", true)
                                      .boolean("CloseButton", true)
                                      .boolean("Resizeable", true)
                                      .boolean("LiveResize", true)
                                      .boolean("MaximizeButton", false)
                                      .boolean("MinimizeButton", true)
                                      .int32("MacProcID", 0)
                                      .done();
  return list;
}

// Here the text area gets its geometry, colours, read-only state and styled mode. Its font size
// and unit are set in _CreateControls0 before this list is applied. Its Text starts empty.
const std::string& textArea1List() {
  static const std::string list = ListWriter()
                                      .control("TextArea1")
                                      .int32("Left", 10)
                                      .int32("Top", 54)
                                      .int32("Width", 495)
                                      .int32("Height", 54)
                                      .boolean("LockLeft", true)
                                      .boolean("LockTop", true)
                                      .boolean("LockRight", true)
                                      .boolean("LockBottom", true)
                                      .int32("TabPanelIndex", 0)
                                      .int32("TabIndex", 0)
                                      .boolean("TabStop", true)
                                      .boolean("Border", false)
                                      .boolean("Multiline", true)
                                      .boolean("ScrollbarHorizontal", false)
                                      .boolean("ScrollbarVertical", false)
                                      .boolean("Styled", true)
                                      .boolean("UseFocusRing", false)
                                      .color("TextColor", 0x7F7F7F)
                                      .color("BackColor", 0xFFFFFF)
                                      .boolean("Enabled", true)
                                      .string("Format", "")
                                      .boolean("Visible", true)
                                      .string("HelpTag", "")
                                      .boolean("AutoDeactivate", true)
                                      .boolean("HideSelection", true)
                                      .string("TextFont", "Lucida Grande")
                                      .boolean("Bold", false)
                                      .boolean("Italic", false)
                                      .boolean("Underline", false)
                                      .string("Text", "")
                                      .string("Mask", "")
                                      .boolean("ReadOnly", true)
                                      .int32("LimitText", 0)
                                      .boolean("AcceptTabs", false)
                                      .int32("Alignment", 0)
                                      .boolean("AutomaticallyCheckSpelling", false)
                                      .string("DataSource", "")
                                      .string("DataField", "")
                                      .done();
  return list;
}

// A 32 by 32 area at (10, 9) that holds the note or stop icon drawn at its own origin. TabIndex 1
// follows the text area's 0.
const std::string& canvas1List() {
  static const std::string list = ListWriter()
                                      .control("Canvas1")
                                      .int32("Left", 10)
                                      .int32("Top", 9)
                                      .int32("Width", 32)
                                      .int32("Height", 32)
                                      .boolean("LockLeft", true)
                                      .boolean("LockTop", true)
                                      .boolean("LockRight", false)
                                      .boolean("LockBottom", false)
                                      .int32("TabPanelIndex", 0)
                                      .int32("TabIndex", 1)
                                      .boolean("TabStop", true)
                                      .boolean("Visible", true)
                                      .string("HelpTag", "")
                                      .boolean("AutoDeactivate", true)
                                      .boolean("Enabled", true)
                                      .boolean("UseFocusRing", true)
                                      .boolean("AcceptFocus", false)
                                      .boolean("AcceptTabs", false)
                                      .boolean("DoubleBuffer", false)
                                      .boolean("EraseBackground", true)
                                      .string("InitialParent", "")
                                      .done();
  return list;
}

// The Text prefix counts bytes, which is three per character for this text, so its 16 characters
// give a length of 48 (00 00 00 30). The label sits to the right of the canvas: 10 + 32 wide
// leaves a gap before Left 49.
const std::string& label1List() {
  static const std::string list =
      ListWriter()
          .control("Label1")
          .int32("Left", 49)
          .int32("Top", 9)
          .int32("Width", 446)
          .int32("Height", 32)
          .boolean("LockLeft", true)
          .boolean("LockTop", true)
          .boolean("LockRight", true)
          .boolean("LockBottom", false)
          .int32("TabPanelIndex", 0)
          .int32("TabIndex", 2)
          // "ドラッグ＆ドロップしてください。" with U+FF06 FULLWIDTH AMPERSAND
          .string("Text",
                  "\xE3\x83\x89\xE3\x83\xA9\xE3\x83\x83\xE3\x82\xB0\xEF\xBC\x86\xE3\x83\x89\xE3\x83\xAD"
                  "\xE3\x83\x83\xE3\x83\x97\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95"
                  "\xE3\x81\x84\xE3\x80\x82")
          .int32("TextAlign", 0)
          .color("TextColor", 0x3C407D)
          .boolean("Multiline", false)
          .boolean("Enabled", true)
          .boolean("Visible", true)
          .boolean("Selectable", false)
          .boolean("Transparent", false)
          .string("HelpTag", "")
          .boolean("AutoDeactivate", true)
          .string("TextFont", "Lucida Grande")
          .boolean("Bold", false)
          .boolean("Italic", false)
          .boolean("Underline", false)
          .string("DataSource", "")
          .string("DataField", "")
          .string("InitialParent", "")
          .done();
  return list;
}

// The arrow's Left of 501 plus Width of 10 reaches 511 inside the 515-wide window. Its HelpTag has
// 7 three-byte characters, so its prefix is 00 00 00 15 (21).
const std::string& popupArrow1List() {
  static const std::string list = ListWriter()
                                      .control("PopupArrow1")
                                      .int32("Left", 501)
                                      .int32("Top", 8)
                                      .int32("Width", 10)
                                      .int32("Height", 10)
                                      .boolean("LockLeft", false)
                                      .boolean("LockTop", true)
                                      .boolean("LockRight", true)
                                      .boolean("LockBottom", false)
                                      .int32("TabPanelIndex", 0)
                                      .int32("TabIndex", 3)
                                      .boolean("TabStop", true)
                                      .string("InitialParent", "")
                                      .boolean("Visible", true)
                                      // "ぬむれ文字選択"
                                      .string("HelpTag", "\xE3\x81\xAC\xE3\x82\x80\xE3\x82\x8C\xE6\x96\x87"
                                                         "\xE5\xAD\x97\xE9\x81\xB8\xE6\x8A\x9E")
                                      .boolean("AutoDeactivate", true)
                                      .boolean("Enabled", true)
                                      .int32("Facing", 0)
                                      .done();
  return list;
}

}  // namespace app::window1_lists
