// A real drop on the real checker: a file dragged from another program
// through the X server, and what the window then shows, read from
// screenshots kept in the build folder's e2e-shots/.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "checker_shot.h"
#include "desktop_fixture.h"

namespace quelba::e2e {
namespace {

struct DropCase {
  const char *name;     // also names the screenshots
  std::string fileName; // bytes
  bool marks;           // the name holds characters that NFKC changes
};

const DropCase kDropCases[] = {
    // Four fullwidth letters and U+2126 OHM SIGN: five marks.
    {"marks",
     "\xEF\xBD\x86\xEF\xBD\x95\xEF\xBD\x8C\xEF\xBD\x8C\xE2\x84\xA6.txt", true},
    {"clean", "clean-name.txt", false},
    // Not UTF-8: shown with U+FFFD, which NFKC keeps; no crash, no marks.
    {"invalid_utf8", "bad-\xFF\xFE-name.txt", false},
};

void PrintTo(const DropCase &c, std::ostream *out) { *out << c.name; }

class DropDisplayTest : public DesktopTest,
                        public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropDisplayTest, WindowShowsTheCheckOfTheDroppedName) {
  const DropCase &c = GetParam();
  const std::filesystem::path shots = shotFolder();
  const std::string prefix = std::string("drop-") + c.name;

  // Before the drop: the greeting in its own colour, the note icon, no red.
  std::optional<CheckerShot> shot;
  ASSERT_TRUE(pollUntil(
      [&] {
        shot = CheckerShot::take(checkerWindow(),
                                 shots / (prefix + "-before.png"));
        return shot && shot->labelInk() &&
               coloursNear(*shot->labelInk(), kInitialLabelColour);
      },
      10s, 100ms))
      << "the window never showed its greeting; "
      << (shot ? shot->summary() : "no screenshot");
  EXPECT_EQ(shot->redPixelsInText(), 0);
  EXPECT_EQ(shot->redPixelsInIcon(), 0);

  TemporaryFolder folder;
  ASSERT_NO_FATAL_FAILURE(dropOnChecker(folder.file(c.fileName)));

  const std::uint32_t expectedInk =
      c.marks ? kCountMessageColour : kAllWellColour;
  // Label, icon and text are painted together; wait until the label shows
  // the outcome and the path is there.
  const bool shown = pollUntil(
      [&] {
        shot =
            CheckerShot::take(checkerWindow(), shots / (prefix + "-after.png"));
        return shot && shot->labelInk() &&
               coloursNear(*shot->labelInk(), expectedInk) &&
               shot->pathPixels() > 0;
      },
      10s, 100ms);
  ASSERT_TRUE(shown) << "the check's outcome did not show; "
                     << (shot ? shot->summary() : "no screenshot");

  // The grey path is written in the text area.
  EXPECT_GT(shot->pathPixels(), 20) << shot->summary();
  if (c.marks) {
    // The marks in red (the first one is selected and shows in the
    // selection's colours; four stay red), and the stop icon.
    EXPECT_GT(shot->redPixelsInText(), 40) << shot->summary();
    EXPECT_GT(shot->redPixelsInIcon(), 30) << shot->summary();
  } else {
    EXPECT_EQ(shot->redPixelsInText(), 0) << shot->summary();
    EXPECT_EQ(shot->redPixelsInIcon(), 0) << shot->summary();
  }
  // The check ran to its end: no error message came up beside the window
  // (it would be up by now; give it a moment all the same).
  pollUntil([&] { return visibleWindows(checkerPid()).size() > 1; }, 500ms);
  EXPECT_EQ(visibleWindows(checkerPid()),
            std::vector<unsigned long>{checkerWindow()})
      << "the checker shows another window, an error message?";
  EXPECT_TRUE(checkerRunning());
}

INSTANTIATE_TEST_SUITE_P(E2e, DropDisplayTest, ::testing::ValuesIn(kDropCases),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quelba::e2e
