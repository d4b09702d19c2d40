// Which processes hold a connection to one X display, told by the kernel
// rather than by the X server. The server records a client's pid once, when
// the connection opens; a program that opens one, forks and exits (to go to
// the background) leaves its child holding the connection and its pid free
// for an unrelated process. The holders are told from the unix sockets that a
// process holds (/proc/<pid>/fd) and the names that their peers are bound to
// (NETLINK_SOCK_DIAG). Internal to the Process Manager.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "macos/mac_types.h"

namespace macos::x11 {

class DisplayClients {
 public:
  // `connection`: the socket of our own connection to the display. The name
  // its peer is bound to is the display's socket; an X server binds the same
  // name both as a path and as an abstract name, so either form counts. A
  // display reached over TCP has no such name.
  explicit DisplayClients(int connection);

  // Whether holders can be told at all (the display is reached through a
  // named unix socket).
  bool canTell() const { return !names_.empty(); }

  // Whether the process on `pid` holds a unix socket connected to the
  // display's socket. False where that cannot be told: the display has no
  // socket name, the process's descriptors cannot be read (another user's
  // process), or the kernel refuses the question. A verdict is kept for the
  // process (its identity, as its serial number carries it) for as long as
  // `through`, the server's clients that the question is asked for, stay the
  // same: so a process is looked at once, and again only when clients come
  // or go by its pid.
  bool holdsConnection(pid_t pid, const std::vector<std::uint32_t>& through);

 private:
  struct Verdict {
    UInt32 identity = 0;
    std::vector<std::uint32_t> through;
    bool holds = false;
  };

  std::vector<std::string> names_;
  std::map<pid_t, Verdict> verdicts_;
};

}  // namespace macos::x11
