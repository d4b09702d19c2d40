// A forwarder of the test's own between X clients and the test's X server,
// as ssh's X forwarding is: one process that the server knows every
// forwarded client by (see x_relay.h). Killed and reaped on destruction.
#pragma once

#include <memory>
#include <string>

#include "child_process.h"
#include "x_relay.h"

namespace quelba::test {

class XForwarder {
 public:
  // Forwards to the server of `serverDisplay` (":N").
  XForwarder(const std::string& serverDisplay, RelayListening listening);

  bool running() const { return !display_.empty(); }
  // What DISPLAY names to reach the server through the forwarder.
  const std::string& display() const { return display_; }
  // Why it is not running.
  const std::string& problem() const { return problem_; }
  pid_t pid() const { return relay_ ? relay_->pid() : -1; }

 private:
  std::unique_ptr<ChildProcess> relay_;
  std::string display_;
  std::string problem_;
};

}  // namespace quelba::test
