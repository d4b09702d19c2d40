// A private X server for one test (and for the start-up benchmark): Xvfb on a
// display number that the session holds for as long as it lives (see
// DisplayReservation), so that no other server takes it, not even while this
// one is down between killServer() and restartServer(); kept up while clients
// come and go (-noreset); optionally openbox as the window manager. It counts
// as running once it has taken a connection and, with openbox, once openbox
// has framed a window. DISPLAY points at it while the session lives and is
// restored afterwards; the server and the window manager are killed and reaped
// on destruction.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "display_reservation.h"

namespace quelba::test {

class XvfbSession {
 public:
  enum class WindowManager { None, Openbox };
  enum class State { Running, NotInstalled, Failed };
  // Whether the server also takes clients over TCP (on 127.0.0.1 too).
  enum class Listening { LocalOnly, AlsoTcp };

  explicit XvfbSession(WindowManager windowManager = WindowManager::None,
                       Listening listening = Listening::LocalOnly);
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  State state() const { return state_; }
  // Why the session is not running (a program missing, or what failed).
  const std::string& problem() const { return problem_; }
  const std::string& display() const { return display_; }
  // The same display over TCP, with Listening::AlsoTcp.
  std::string tcpDisplay() const { return "127.0.0.1" + display_; }

  // Finds a program on PATH; empty when it is not installed.
  static std::string findProgram(const std::string& name);

  // Ends the server at once, as a crash would (the window manager too);
  // DISPLAY still names its display, where no client is answered until
  // restartServer().
  void killServer();
  // After killServer(): a new server (without a window manager) on the same
  // display number; false when it could not start.
  bool restartServer();

 private:
  bool startServer();
  bool waitForConnection();
  bool waitForWindowManager();

  Listening listening_;
  State state_ = State::Failed;
  std::string problem_;
  std::string display_;
  std::optional<std::string> savedDisplay_;
  std::optional<DisplayReservation> reservation_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> windowManager_;
};

}  // namespace quelba::test
