// The Qt platform the start-up asks for: a user's choice stands; otherwise an
// X display, where one is named, so that the process layer can see and raise
// the window even on a Wayland session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/display_start.h"

namespace qx::test {
namespace {

TEST(DisplayStart, XWhereAnXDisplayIsNamedUnlessTheUserChoseAPlatform) {
  const struct Case {
    const char* what;
    DisplaySettings settings;
    const char* platform;  // empty: Qt's own default
  } cases[] = {
      {"a Wayland session with Xwayland", {{"checker"}, "", ":0", "wayland-0"}, "xcb;wayland"},
      {"an X session", {{"checker"}, "", ":0", ""}, "xcb"},
      {"a Wayland session without X", {{"checker"}, "", "", "wayland-0"}, ""},
      {"no display named", {{"checker"}, "", "", ""}, ""},
      {"no command line at all", {{}, "", ":0", "wayland-0"}, "xcb;wayland"},
      {"the variable chose Wayland", {{"checker"}, "wayland", ":0", "wayland-0"}, "wayland"},
      {"the variable chose offscreen", {{"checker"}, "offscreen", ":0", "wayland-0"}, "offscreen"},
      {"the command line chose", {{"checker", "-platform", "wayland"}, "", ":0", "wayland-0"}, "wayland"},
      {"the command line over the variable", {{"checker", "-platform", "x", "file"}, "xcb", ":0", ""}, "x"},
      {"the command line, two dashes", {{"checker", "--platform", "wayland"}, "", ":0", "wayland-0"}, "wayland"},
      {"-platform with no name after it", {{"checker", "-platform"}, "", ":0", "wayland-0"}, "xcb;wayland"},
      {"-platform as the program's name", {{"-platform", "wayland"}, "", ":0", ""}, "xcb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platformToStartOn(c.settings), c.platform) << c.what;
  }
}

}  // namespace
}  // namespace qx::test
