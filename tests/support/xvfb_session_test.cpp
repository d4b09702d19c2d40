// The private X server of a test stays up for the whole test: a client that
// connects right after the last one has left is never refused (an X server
// that resets when its last client leaves refuses connections for a moment).
#include "xvfb_session.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) after every C++ header that could meet them.
#include <X11/Xlib.h>

namespace {

using quelba::test::XvfbSession;

TEST(XvfbSessionTest, TakesEveryConnectionAfterTheLastClientHasLeft) {
  XvfbSession session;
  if (session.state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session.problem();
  ASSERT_EQ(session.state(), XvfbSession::State::Running) << session.problem();
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    Display* display = XOpenDisplay(session.display().c_str());
    if (!display) {
      ++refused;
      continue;
    }
    XCloseDisplay(display);
  }
  EXPECT_EQ(refused, 0) << "of 200 connections, one after another";
}

}  // namespace
