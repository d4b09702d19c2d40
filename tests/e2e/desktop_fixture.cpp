#include "desktop_fixture.h"

#include <optional>

namespace quelba::e2e {

void DesktopTest::SetUp() {
  std::vector<std::string> tools{"Xvfb", "xdotool", "import"};
  if (windowManager() == test::XvfbSession::WindowManager::Openbox)
    tools.push_back("openbox");
  if (const std::string missing = missingTool(tools); !missing.empty())
    GTEST_SKIP() << missing << " is not installed";

  // The checker and the drag source go to the X server, whatever the
  // headless default of the test environment says.
  environment_.emplace(std::vector<std::pair<std::string, std::optional<std::string>>>{
      {"QT_QPA_PLATFORM", "xcb"},
      {"XDG_RUNTIME_DIR", runtime_.path().string()}});

  desktop_ = std::make_unique<test::XvfbSession>(windowManager());
  ASSERT_EQ(desktop_->state(), test::XvfbSession::State::Running)
      << desktop_->problem();

  // The session's server takes connections before it counts as running and
  // keeps taking them: a checker that cannot connect is a fault, not chance.
  checker_ = std::make_unique<test::ChildProcess>(QUELBA_CHECKER_PATH,
                                                  std::vector<std::string>{});
  const std::optional<unsigned long> window =
      findWindow(checker_->pid(), "Quelba Checker");
  ASSERT_TRUE(window) << "the checker's window did not show"
                      << (checker_->running() ? "" : " (the checker exited)");
  checkerWindow_ = *window;
  ASSERT_TRUE(pollUntil([&] { return acceptsDrops(checkerWindow_); }, 5s))
      << "the checker's window does not take drops";
}

void DesktopTest::dropOnChecker(const std::filesystem::path &file) {
  // A drag that the X server's timing loses on a loaded machine ends as
  // "cancelled" at the source without reaching the checker: try once more
  // then. A drop that the checker refuses is refused both times.
  std::string outcome;
  for (int attempt = 0; attempt < 2; ++attempt) {
    dragSource_ = std::make_unique<test::ChildProcess>(
        QUELBA_DRAG_SOURCE_PATH, std::vector<std::string>{file.string()});
    ASSERT_TRUE(dragSource_->waitReady()) << "the drag source did not start";
    const auto source = findWindow(dragSource_->pid(), "quelba drag source");
    ASSERT_TRUE(source) << "the drag source's window did not show";
    // In the text area, where a user drops.
    ASSERT_TRUE(dragAndDrop(*source, checkerWindow_, 200, 100))
        << "xdotool failed";
    outcome = dragSource_->readLine(10s).value_or("(nothing)");
    if (outcome != "cancelled")
      break;
  }
  ASSERT_EQ(outcome, "dropped") << "the checker did not take the drop";
}

} // namespace quelba::e2e
