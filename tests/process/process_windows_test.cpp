// Visible, front-most and hidden through a real X server (Xvfb, no window
// manager): a child that shows a window, and a window of the test process.
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "child_process.h"
#include "eventually.h"
#include "process_member_fixture.h"
#include "xvfb_session.h"

// Xlib's macros (None, Bool, ...) after every C++ header that could meet them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using quelba::test::ChildProcess;
using quelba::test::eventually;
using quelba::test::XvfbSession;
using namespace std::chrono_literals;

// A top-level window of the test process itself, carrying _NET_WM_PID.
class OwnWindow {
 public:
  OwnWindow() {
    // A server that has just started may refuse a first connection under load.
    eventually([&] { return (display_ = XOpenDisplay(nullptr)) != nullptr; });
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0);
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~OwnWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

class ZqvWindowTest : public ZqvMemberTest {
 protected:
  void SetUp() override {
    session = std::make_unique<XvfbSession>();
    if (session->state() != XvfbSession::State::Running) GTEST_SKIP() << session->problem();
    ZqvMemberTest::SetUp();
  }
  void TearDown() override { session.reset(); }

  std::unique_ptr<XvfbSession> session;
};

TEST_F(ZqvWindowTest, ChildWindowHidesShowsAndComesToTheFront) {
  ChildProcess child = ChildProcess::helper({"window", "zqv-child"});
  ASSERT_TRUE(child.waitReady());
  VELTobjectStruct* p = newProcess();
  ASSERT_TRUE(selectPid(p, child.pid()));

  EXPECT_TRUE(get<bool>(p, "Visible"));
  EXPECT_EQ(lasterror(p), 0);
  set<bool>(p, "Visible", false);
  EXPECT_EQ(lasterror(p), 0);
  EXPECT_TRUE(eventually([&] { return !get<bool>(p, "Visible"); }));
  set<bool>(p, "Visible", true);
  EXPECT_EQ(lasterror(p), 0);
  EXPECT_TRUE(eventually([&] { return get<bool>(p, "Visible"); }));

  invoke<void>(p, "SetFrontProcessWithOptions(options as integer)", 0);
  EXPECT_EQ(lasterror(p), 0);
  EXPECT_TRUE(eventually([&] { return get<bool>(p, "FrontProcess"); }));
  EXPECT_EQ(invoke<std::int32_t>(p, "TransformToForegroundApplication as integer"), 0);
  release(p);
}

// A caller without a window has nothing to keep shown: the others hide all the same.
TEST_F(ZqvWindowTest, WindowlessApplicationHidesTheOthers) {
  ChildProcess child = ChildProcess::helper({"window", "zqv-other"});
  ASSERT_TRUE(child.waitReady());
  VELTobjectStruct* other = newProcess();
  ASSERT_TRUE(selectPid(other, child.pid()));
  ASSERT_TRUE(get<bool>(other, "Visible"));
  EXPECT_TRUE(invokeApp<bool>("HideOthersZQV as boolean"));
  EXPECT_TRUE(eventually([&] { return !get<bool>(other, "Visible"); }));
  release(other);
}

// A window of another process that names this process's pid (as a client in
// another pid namespace may) is not the application's: hiding or raising the
// application leaves it alone, and in front it is not the application.
TEST_F(ZqvWindowTest, AWindowNamingOurPidIsNotTheApplications) {
  ChildProcess child = ChildProcess::helper({"window", "zqv-foreign", "", std::to_string(::getpid())});
  ASSERT_TRUE(child.waitReady());
  VELTobjectStruct* foreign = newProcess();
  ASSERT_TRUE(selectPid(foreign, child.pid()));
  set<bool>(foreign, "FrontProcess", true);
  EXPECT_TRUE(eventually([&] { return get<bool>(foreign, "FrontProcess"); }));

  EXPECT_FALSE(invokeApp<bool>("FrontmostZQV as Boolean"));
  EXPECT_FALSE(invokeApp<bool>("HideMeZQV as boolean")) << "the application has no window to hide";
  auto frontmost = host.method("application", "FrontmostZQV as Boolean");
  FakeHost::call<void>(frontmost->setter, static_cast<VELTobjectStruct*>(nullptr), true);
  EXPECT_TRUE(get<bool>(foreign, "Visible"));
  EXPECT_TRUE(get<bool>(foreign, "FrontProcess"));
  EXPECT_FALSE(invokeApp<bool>("FrontmostZQV as Boolean"));
  release(foreign);
}

TEST_F(ZqvWindowTest, ApplicationComesToTheFrontAndHides) {
  OwnWindow own;
  ASSERT_TRUE(own.ok());
  ChildProcess child = ChildProcess::helper({"window", "zqv-other"});
  ASSERT_TRUE(child.waitReady());
  VELTobjectStruct* other = newProcess();
  ASSERT_TRUE(selectPid(other, child.pid()));
  set<bool>(other, "FrontProcess", true);
  ASSERT_TRUE(eventually([&] { return get<bool>(other, "FrontProcess"); }));

  // Assigning False brings the application forward just as True does.
  auto frontmost = host.method("application", "FrontmostZQV as Boolean");
  FakeHost::call<void>(frontmost->setter, static_cast<VELTobjectStruct*>(nullptr), false);
  EXPECT_TRUE(eventually([&] { return invokeApp<bool>("FrontmostZQV as Boolean"); }));

  VELTobjectStruct* me = newProcess();
  invoke<void>(me, "GetCurrentProcess");
  EXPECT_TRUE(invokeApp<bool>("HideOthersZQV as boolean"));
  EXPECT_TRUE(eventually([&] { return !get<bool>(other, "Visible"); }));
  EXPECT_TRUE(get<bool>(me, "Visible"));

  // "Me" is this process, not whichever is in front.
  set<bool>(other, "Visible", true);
  set<bool>(other, "FrontProcess", true);
  ASSERT_TRUE(eventually([&] { return get<bool>(other, "FrontProcess"); }));
  EXPECT_TRUE(invokeApp<bool>("HideMeZQV as boolean"));
  EXPECT_TRUE(eventually([&] { return !get<bool>(me, "Visible"); }));
  EXPECT_TRUE(get<bool>(other, "Visible"));
  release(me);
  release(other);
}

}  // namespace
