// A local X display number held by this process for as long as the object
// lives, so that no X server can take it, not even while the server started
// for it is down.
//
// Every X server on Linux binds the abstract socket name of its number
// ("\0/tmp/.X11-unix/X<n>") and gives the number up when that name is taken;
// one that picks its own number (-displayfd) takes no lock file and goes by
// that name alone. The reservation binds the name itself and never listens on
// it: a client's connection there is refused, and the client (libxcb) falls
// back to the filesystem socket, where the server started for the number
// listens (Xvfb -nolisten local). The kernel frees the name when this process
// ends, however it ends, so nothing is left behind.
#pragma once

#include <string>

namespace quelba::test {

class DisplayReservation {
 public:
  // Takes the lowest number that no server holds or serves; valid() is false
  // when there is none.
  DisplayReservation();
  ~DisplayReservation();
  DisplayReservation(const DisplayReservation&) = delete;
  DisplayReservation& operator=(const DisplayReservation&) = delete;

  bool valid() const { return socket_ >= 0; }
  int number() const { return number_; }
  std::string display() const { return ":" + std::to_string(number_); }
  // Where the server started for the number listens.
  std::string socketPath() const { return "/tmp/.X11-unix/X" + std::to_string(number_); }

 private:
  int socket_ = -1;
  int number_ = -1;
};

}  // namespace quelba::test
