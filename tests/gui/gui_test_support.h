// Shared pieces of the GUI tests: one QApplication and runtime for the whole
// executable, a builder of property lists, and a fixture that holds the count
// of live framework objects at its start value.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/drag_item.h"
#include "gui/window.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace qx::test {

class PropertyListBuilder {
 public:
  PropertyListBuilder& int32(const std::string& name, std::int32_t value);
  PropertyListBuilder& boolean(const std::string& name, bool value);
  PropertyListBuilder& color(const std::string& name, std::uint32_t rgb);
  PropertyListBuilder& string(const std::string& name, const std::string& utf8);
  const std::string& bytes() const { return bytes_; }
  String list() const { return String::fromBytes(bytes_, Encodings::UTF8); }

 private:
  std::string bytes_;
};

// Releases what the framework holds and runs pending deletions.
void releaseFrameworkState();

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::int64_t liveAtStart_ = 0;
};

// A window class of the tests' own, recording its events.
class RecordingWindow : public Window {
 public:
  RecordingWindow();
  static const ClassInfo& staticClass();

  void Layout() override;
  void CreateControls() override;
  void Event_Open() override { events.push_back("Open"); }
  void Event_Close() override;
  void Event_DropObject(const Ref<DragItem>& item, std::int32_t action) override;

  std::vector<std::string> events;
  std::function<void(RecordingWindow&)> onLayout, onCreateControls;
  std::function<void(const Ref<DragItem>&)> onDrop;
  std::vector<Ref<DragItem>> drops;
  bool quitOnClose = false;
};

// A constructed window with the checker's own lists: its list and its four controls'.
Ref<RecordingWindow> makeCheckerLikeWindow();

}  // namespace qx::test
