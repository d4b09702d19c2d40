// Drags that begin in the checker's own window and are dropped back on it:
// the window is no place for them, whichever of its widgets they began in.
// Qt tells a drop where its drag began only while a drag of this process is
// under way, and the offscreen platform ends a drag as soon as it starts:
// these run on a private X server, and each drop is delivered from inside
// the drag.
#include <gtest/gtest.h>

#include <QDrag>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "checker_fixture.h"
#include "gui/framework_run.h"
#include "xvfb_session.h"

namespace {

using namespace qx;
using quelba::test::dropFiles;
using quelba::test::markLengths;
using quelba::test::markStarts;
using quelba::test::ScratchFolder;
using quelba::test::windowOK;
using quelba::test::XvfbSession;

class OwnDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.emplace();
    if (session_->state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session_->problem();
    ASSERT_EQ(session_->state(), XvfbSession::State::Running) << session_->problem();
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    window_ = quelba::test::startChecker();
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    window_.reset();
    // Qt lets go of the display before the display goes.
    if (runtimeStarted()) RuntimeExit();
    session_.reset();
  }

  // What the window shows: the path, the marks, the message and the icon.
  struct Shown {
    std::string path;
    std::vector<int> starts, lengths;
    std::string label;
    bool ok;
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& s, std::ostream* out) {
      *out << s.path << ", " << s.starts.size() << " marks, " << s.label << (s.ok ? ", note icon" : ", stop icon");
    }
  };
  Shown shown() const {
    return {window_->TextArea1()->Text().utf8(), markStarts(*window_), markLengths(*window_),
            window_->Label1()->Text().utf8(), windowOK(*window_)};
  }

  // Starts a drag of `paths` from `source` and, while it is under way, drops
  // it on the window through Qt's dispatch; then ends the drag. Answers
  // whether the window took the drop, nothing if the drag ended before it.
  std::optional<bool> dragFromAndDrop(QWidget* source, const std::vector<std::string>& paths) {
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    data->setData("text/uri-list", quelba::test::uriListOf(paths));
    drag->setMimeData(data);
    std::optional<bool> taken;
    QObject duringThisDrag;  // the drop is never delivered after it
    QTimer::singleShot(0, &duringThisDrag, [&] {
      taken = quelba::test::deliverDrop(*window_, data);
      QDrag::cancel();
    });
    drag->exec(Qt::CopyAction);
    return taken;
  }

  std::optional<XvfbSession> session_;
  Ref<app::Window1> window_;
  ScratchFolder scratch_;
};

TEST_F(OwnDrag, OnlyADragFromElsewhereReplacesWhatTheWindowShows) {
  QWidget elsewhere;  // a window of this process other than the checker's
  struct Source {
    const char* what;
    QWidget* widget;  // where the drag begins
  } sources[] = {
      {"the window itself", window_->widget()},
      {"its menu bar", window_->widget()->menuBar()},
      {"the icon", window_->Canvas1()->widget()},
      {"the message", window_->Label1()->widget()},
      {"the text area, not its selection", window_->TextArea1()->textEdit()->viewport()},
      {"another window", &elsewhere},
  };
  const std::string marked = scratch_.file("a\xEF\xBC\xA1" "b\xE2\x84\xA6");  // two marks
  const std::string clean = scratch_.file("clean");
  for (const Source& source : sources) {
    SCOPED_TRACE(source.what);
    // Dropped from another program: the first mark is selected.
    ASSERT_TRUE(dropFiles(*window_, {marked}));
    const Shown before = shown();
    ASSERT_EQ(before.starts.size(), 2u);

    const std::optional<bool> taken = dragFromAndDrop(source.widget, {clean});
    ASSERT_TRUE(taken.has_value()) << "the drag ended before the drop came";
    if (source.widget == &elsewhere) {
      EXPECT_TRUE(*taken);
      EXPECT_EQ(shown().path, clean);
      EXPECT_TRUE(shown().ok);
      continue;
    }
    EXPECT_FALSE(*taken);
    EXPECT_EQ(shown(), before);
    // The arrow steps on from the first mark to the second.
    EXPECT_EQ(window_->TextArea1()->SelStart(), before.starts[0]);
    EXPECT_FALSE(window_->PopupArrow1_MouseDown(*window_->PopupArrow1(), 1, 1));
    EXPECT_EQ(window_->TextArea1()->SelStart(), before.starts[1]);
    EXPECT_EQ(window_->TextArea1()->SelLength(), before.lengths[1]);
  }
}

}  // namespace
