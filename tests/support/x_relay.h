// The relay of quelba_test_child's "forward" mode: one process between X
// clients and an X server, as ssh's X forwarding is, relaying each client's
// connection through a connection of its own, so that the server knows every
// forwarded client by the relay's pid.
#pragma once

#include <string>

namespace quelba::test {

enum class RelayListening { UnixSocket, Tcp };

// Listens on a display of its own and relays to the server of
// `serverDisplay` (":N", reached through /tmp/.X11-unix/XN). Writes
// "display <what DISPLAY names to go through it>" and "ready" on stdout once
// it accepts clients, then relays until killed. The display is an abstract
// unix socket on a display number far above those that Xvfb picks itself, or
// a port of 127.0.0.1 that the kernel chose. Answers an exit status when it
// cannot start.
int relayXConnections(RelayListening listening, const std::string& serverDisplay);

}  // namespace quelba::test
