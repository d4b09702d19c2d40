// A screenshot of the checker's window, and what its parts show as read from
// the pixels: the red of the marks in the text area, the ink colour of the
// message label, the red of the stop icon. The window is observed from the
// outside only, as a user sees it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <QImage>
#include <QPoint>
#include <QRect>

namespace quelba::e2e {

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kInitialLabelColour = 0x3C407D;
inline constexpr std::uint32_t kCountMessageColour = 0x9F005E;
inline constexpr std::uint32_t kAllWellColour = 0x50528B;
inline constexpr std::uint32_t kPathColour = 0x7F7F7F;

class CheckerShot {
public:
  // Takes a screenshot of the window into `file` (PNG, kept for people to
  // look at); nothing when it cannot be taken or read.
  static std::optional<CheckerShot> take(unsigned long window,
                                         const std::filesystem::path &file);

  // Red-ish pixels (marks drawn in red, antialiased on white) in the text area.
  int redPixelsInText() const;
  // Pixels of the path's grey ink in the text area.
  int pathPixels() const;
  // Red-ish pixels in the icon: the stop icon has them, the note icon not.
  int redPixelsInIcon() const;
  // The most frequent colour of the label that is not its white background:
  // the full-strength ink of its text.
  std::optional<std::uint32_t> labelInk() const;
  // Where the selection is shown in the text area, in the window's
  // coordinates: the box of the pixels in the text area's most frequent
  // colour other than white, the path's grey and the marks' red (the
  // selection's background); nothing when there is none.
  std::optional<QRect> selectionBox() const;
  // The centre of the popup arrow, in the window's coordinates.
  QPoint arrowCentre() const;

  // The measures in one line, for failure messages.
  std::string summary() const;

private:
  struct Region {
    int left, top, width, height;
  };
  explicit CheckerShot(QImage image);
  template <class Predicate>
  int count(Region region, Predicate predicate) const;
  Region content(Region region) const;

  QImage image_;
  int contentTop_;
};

// Whether two colours lie within `tolerance` of each other on every channel.
bool coloursNear(std::uint32_t a, std::uint32_t b, int tolerance = 12);

} // namespace quelba::e2e
