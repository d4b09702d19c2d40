// The shown path under the real pointer: after a drop with marks the first
// mark is selected; pressing on it and moving across the window must leave
// what the window shows as it was (no drag of the selected text dropping
// back on the window), and the arrow must go on stepping through the marks.
#include <gtest/gtest.h>

#include <string>

#include "checker_shot.h"
#include "desktop_fixture.h"

namespace quelba::e2e {
namespace {

class OwnDragTest : public DesktopTest {
protected:
  // Waits for a screenshot that meets `condition`; the last one taken.
  template <class Condition>
  std::optional<CheckerShot> shotWhere(const std::string &name,
                                       Condition condition) {
    std::optional<CheckerShot> shot;
    pollUntil(
        [&] {
          shot = CheckerShot::take(checkerWindow(),
                                   shotFolder() / ("own-drag-" + name + ".png"));
          return shot && condition(*shot);
        },
        10s, 100ms);
    return shot;
  }
};

TEST_F(OwnDragTest, PressingAndMovingOnTheSelectedMarkKeepsWhatTheWindowShows) {
  TemporaryFolder folder;
  // Four fullwidth letters and U+2126 OHM SIGN: five marks.
  ASSERT_NO_FATAL_FAILURE(dropOnChecker(folder.file(
      "\xEF\xBD\x86\xEF\xBD\x95\xEF\xBD\x8C\xEF\xBD\x8C\xE2\x84\xA6.txt")));
  const auto reportsMarks = [](const CheckerShot &s) {
    return s.labelInk() && coloursNear(*s.labelInk(), kCountMessageColour) &&
           s.redPixelsInIcon() > 30;
  };
  std::optional<CheckerShot> shot = shotWhere("dropped", [&](const auto &s) {
    return reportsMarks(s) && s.pathPixels() > 20 && s.selectionBox();
  });
  ASSERT_TRUE(shot && shot->selectionBox())
      << "the drop's outcome did not show; "
      << (shot ? shot->summary() : "no screenshot");
  const int pathPixels = shot->pathPixels();
  const QRect mark = *shot->selectionBox();
  const QPoint arrow = shot->arrowCentre();

  // Press on the selected mark, move about 60 px across the text, release.
  const QPoint press = mark.center();
  const int dx = press.x() + 60 < 500 ? 60 : -60;
  ASSERT_TRUE(pressMoveRelease(checkerWindow(), press.x(), press.y(), dx));

  // The arrow still steps through the marks: each press selects one mark,
  // the next press another one. (The press and move above have been handled
  // by the time the arrow's press is.)
  ASSERT_TRUE(clickAt(checkerWindow(), arrow.x(), arrow.y()));
  const auto oneMarkSelected = [](const CheckerShot &s) {
    const auto box = s.selectionBox();
    return box && box->width() < 40;
  };
  shot = shotWhere("arrow1", oneMarkSelected);
  ASSERT_TRUE(shot && oneMarkSelected(*shot))
      << "the arrow selected no mark; " << (shot ? shot->summary() : "");
  const QRect first = *shot->selectionBox();
  ASSERT_TRUE(clickAt(checkerWindow(), arrow.x(), arrow.y()));
  shot = shotWhere("arrow2", [&](const auto &s) {
    return oneMarkSelected(s) && *s.selectionBox() != first;
  });
  ASSERT_TRUE(shot && oneMarkSelected(*shot) && *shot->selectionBox() != first)
      << "the arrow did not step; " << (shot ? shot->summary() : "");

  // The path, the count and the stop icon are as they were.
  EXPECT_TRUE(reportsMarks(*shot)) << shot->summary();
  EXPECT_GT(shot->pathPixels(), pathPixels * 9 / 10) << shot->summary();
  EXPECT_LT(shot->pathPixels(), pathPixels * 11 / 10) << shot->summary();
  EXPECT_GT(shot->redPixelsInText(), 40) << shot->summary();
  EXPECT_TRUE(checkerRunning());
}

} // namespace
} // namespace quelba::e2e
