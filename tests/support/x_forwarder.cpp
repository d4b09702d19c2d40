/*
 * Starts the helper in forward mode and reads the display it serves from its first line; on any
 * failure only a problem text is kept.
 */
#include "x_forwarder.h"

#include <chrono>
#include <stdexcept>

namespace quelba::test {

XForwarder::XForwarder(const std::string& serverDisplay, RelayListening listening) {
  try {
    relay_ = std::make_unique<ChildProcess>(ChildProcess::helper(
        {"forward", listening == RelayListening::Tcp ? "tcp" : "unix", serverDisplay}));
  } catch (const std::exception& e) {
    problem_ = e.what();
    return;
  }
  const std::string prefix = "display ";
  const auto line = relay_->readLine(std::chrono::seconds(10));
  // Needs a "display " line within ten seconds, then the ready signal; the rest of the line
  // becomes the display.
  if (!line || line->rfind(prefix, 0) != 0 || !relay_->waitReady()) {
    problem_ = "the forwarder did not start";
    return;
  }
  display_ = line->substr(prefix.size());
}

}  // namespace quelba::test
