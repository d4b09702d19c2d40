// The private X server of a test stays up for the whole test: a client that
// connects right after the last one has left is never refused (an X server
// that resets when its last client leaves refuses connections for a moment),
// and its display number stays the test's even while the server is down.
#include "xvfb_session.h"

#include <gtest/gtest.h>

#include <chrono>

#include "child_process.h"

// Xlib's macros (None, Bool, ...) after every C++ header that could meet them.
#include <X11/Xlib.h>

namespace {

using quelba::test::ChildProcess;
using quelba::test::XvfbSession;
using namespace std::chrono_literals;

// Whether a client reaches a server on `display` now.
bool reachable(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection) XCloseDisplay(connection);
  return connection != nullptr;
}

TEST(XvfbSessionTest, TakesEveryConnectionAfterTheLastClientHasLeft) {
  XvfbSession session;
  if (session.state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session.problem();
  ASSERT_EQ(session.state(), XvfbSession::State::Running) << session.problem();
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    if (!reachable(session.display())) ++refused;
  }
  EXPECT_EQ(refused, 0) << "of 200 connections, one after another";
}

// A server ended as a crash would end it leaves its display number to the
// session: another X server asking for that number meanwhile does not get it,
// nothing answers there until the restart, and the restart brings a new server
// up on it. Tests run side by side start servers all the time.
TEST(XvfbSessionTest, KeepsItsDisplayNumberWhileItsServerIsDown) {
  XvfbSession session;
  if (session.state() == XvfbSession::State::NotInstalled) GTEST_SKIP() << session.problem();
  ASSERT_EQ(session.state(), XvfbSession::State::Running) << session.problem();
  session.killServer();

  // -displayfd: it reports the number once it serves it, and closes its
  // output when it gives up.
  ChildProcess other(XvfbSession::findProgram("Xvfb"),
                     {session.display(), "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "64x64x8"},
                     true);
  EXPECT_EQ(other.readLine(30s), std::nullopt) << "another server took " << session.display();
  EXPECT_FALSE(reachable(session.display()));

  ASSERT_TRUE(session.restartServer()) << session.problem();
  EXPECT_TRUE(reachable(session.display()));
}

}  // namespace
