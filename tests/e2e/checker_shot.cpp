/*
 * Reads what the checker's window shows from a screenshot of it. take() has the import tool write
 * the window to a file, loads it as RGB32 and refuses an image too small to hold the content area.
 * Every measure goes through count(), which moves a region given in content coordinates down by
 * contentTop_ (the rows above the 130-pixel content) and applies a test to each pixel inside the
 * image. labelInk and selectionBox use count only to fill a colour histogram, and take its most
 * frequent colour.
 */
#include "checker_shot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "desktop_tools.h"

namespace quelba::e2e {

namespace {

// The content area of the window, without the menu bar, and its controls'
// places in it as the window lays them out.
constexpr int kContentHeight = 130;
constexpr int kContentWidth = 515;
struct Place {
  int left, top, width, height;
};
constexpr Place kIcon{10, 9, 32, 32};
constexpr Place kLabel{49, 9, 446, 32};
// The text area runs from x 10 to 505, which leaves 10 pixels on each side of the 515-wide
// content.
constexpr Place kTextArea{10, 54, 495, 54};
// 501 + 10 = 511 leaves the arrow 4 pixels from the right edge.
constexpr Place kArrow{501, 8, 10, 10};

int red(QRgb p) { return qRed(p); }
int green(QRgb p) { return qGreen(p); }
int blue(QRgb p) { return qBlue(p); }

// Pure red antialiased on white keeps green and blue equal and low where the
// stroke covers most of the pixel; the message colour 0x9F005E does not pass.
bool reddish(QRgb p) {
  // For example, 255,40,40 passes; the message colour fails on red alone, because 0x9F is 159,
  // below 200.
  return red(p) >= 200 && green(p) <= 90 && blue(p) <= 90 &&
         std::abs(green(p) - blue(p)) <= 30;
}

bool nearWhite(QRgb p) {
  return red(p) >= 235 && green(p) >= 235 && blue(p) >= 235;
}

} // namespace

// Compares each 8-bit channel in turn; 0x857F80 against 0x7F7F7F differs by 6, 0 and 1, so it
// passes with a tolerance of 8.
bool coloursNear(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                 static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  }
  return true;
}

std::optional<CheckerShot>
CheckerShot::take(unsigned long window, const std::filesystem::path &file) {
  if (!runTool("import", {"-window", std::to_string(window), file.string()}))
    return std::nullopt;
  QImage image(QString::fromStdString(file.string()));
  // A null image means the file could not be read; a smaller one would give a negative
  // contentTop_.
  if (image.isNull() || image.height() < kContentHeight ||
      image.width() < kContentWidth)
    return std::nullopt;
  // RGB32 makes each pixel 0xFFRRGGBB, so masking with 0xFFFFFF leaves the 0xRRGGBB form of the
  // colour constants.
  return CheckerShot(image.convertToFormat(QImage::Format_RGB32));
}

// The menu bar, where there is one, sits above the content.
CheckerShot::CheckerShot(QImage image)
    : image_(std::move(image)), contentTop_(image_.height() - kContentHeight) {}

CheckerShot::Region CheckerShot::content(Region region) const {
  // A shot 160 pixels high gives a contentTop_ of 30, so the text area's top row 54 becomes image
  // row 84.
  return {region.left, contentTop_ + region.top, region.width, region.height};
}

template <class Predicate>
int CheckerShot::count(Region region, Predicate predicate) const {
  const Region r = content(region);
  int n = 0;
  for (int y = r.top; y < r.top + r.height && y < image_.height(); ++y)
    for (int x = r.left; x < r.left + r.width && x < image_.width(); ++x)
      if (predicate(image_.pixel(x, y)))
        ++n;
  return n;
}

int CheckerShot::redPixelsInText() const {
  return count(
      {kTextArea.left, kTextArea.top, kTextArea.width, kTextArea.height},
      reddish);
}

int CheckerShot::pathPixels() const {
  return count(
      {kTextArea.left, kTextArea.top, kTextArea.width, kTextArea.height},
      [](QRgb p) { return coloursNear(p & 0xFFFFFF, kPathColour, 8); });
}

int CheckerShot::redPixelsInIcon() const {
  return count({kIcon.left, kIcon.top, kIcon.width, kIcon.height}, reddish);
}

std::optional<std::uint32_t> CheckerShot::labelInk() const {
  // The map is ordered by colour, so on a tie max_element keeps the lowest colour value.
  std::map<std::uint32_t, int> histogram;
  count({kLabel.left, kLabel.top, kLabel.width, kLabel.height}, [&](QRgb p) {
    if (!nearWhite(p))
      ++histogram[p & 0xFFFFFF];
    // Returning false leaves count's total at zero; the test is used only to fill the histogram.
    return false;
  });
  if (histogram.empty())
    return std::nullopt;
  return std::max_element(
             histogram.begin(), histogram.end(),
             [](const auto &a, const auto &b) { return a.second < b.second; })
      ->first;
}

std::optional<QRect> CheckerShot::selectionBox() const {
  const Region area = {kTextArea.left, kTextArea.top, kTextArea.width,
                       kTextArea.height};
  std::map<std::uint32_t, int> histogram;
  count(area, [&](QRgb p) {
    // A wider tolerance of 40 keeps the antialiased edges of the grey path out of the count.
    if (!nearWhite(p) && !reddish(p) &&
        !coloursNear(p & 0xFFFFFF, kPathColour, 40))
      ++histogram[p & 0xFFFFFF];
    return false;
  });
  if (histogram.empty())
    return std::nullopt;
  const auto [colour, pixels] = *std::max_element(
      histogram.begin(), histogram.end(),
      [](const auto &a, const auto &b) { return a.second < b.second; });
  // Fewer than 100 pixels of the top colour counts as no selection.
  if (pixels < 100) // glyph edges, not a selection
    return std::nullopt;
  const Region r = content(area);
  QRect box;
  for (int y = r.top; y < r.top + r.height && y < image_.height(); ++y)
    for (int x = r.left; x < r.left + r.width && x < image_.width(); ++x)
      if ((image_.pixel(x, y) & 0xFFFFFF) == colour)
        box |= QRect(x, y, 1, 1);
  return box;
}

QPoint CheckerShot::arrowCentre() const {
  const Region r =
      content({kArrow.left, kArrow.top, kArrow.width, kArrow.height});
  // The centre is x 501 + 5 = 506 and y contentTop_ + 8 + 5.
  return {r.left + r.width / 2, r.top + r.height / 2};
}

std::string CheckerShot::summary() const {
  char line[160];
  const auto ink = labelInk();
  std::snprintf(line, sizeof line,
                "label ink %06X, red in text %d, path ink %d, red in icon %d",
                ink ? static_cast<unsigned>(*ink) : 0xFFFFFFu,
                redPixelsInText(), pathPixels(), redPixelsInIcon());
  return line;
}

} // namespace quelba::e2e
