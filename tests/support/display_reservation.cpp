#include "display_reservation.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace quelba::test {

namespace {

// The X protocol's display numbers, as far as a TCP port could serve them.
constexpr int kLastNumber = 65535 - 6000;

sockaddr_un unixAddress(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts with a zero byte and is the rest of the address.
  std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
  return address;
}

socklen_t addressLength(const std::string& path, bool abstract) {
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
}

// A server that listens only on the filesystem socket (-nolisten local)
// leaves the abstract name free while it serves the number.
bool served(const std::string& path) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const sockaddr_un address = unixAddress(path, false);
  const bool connected =
      connect(probe, reinterpret_cast<const sockaddr*>(&address), addressLength(path, false)) == 0;
  close(probe);
  return connected;
}

}  // namespace

DisplayReservation::DisplayReservation() {
  for (int number = 0; number <= kLastNumber; ++number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    const int name = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (name < 0) return;
    const sockaddr_un address = unixAddress(path, true);
    if (bind(name, reinterpret_cast<const sockaddr*>(&address), addressLength(path, true)) == 0 && !served(path)) {
      socket_ = name;
      number_ = number;
      return;
    }
    close(name);
  }
}

DisplayReservation::~DisplayReservation() {
  if (socket_ >= 0) close(socket_);
}

}  // namespace quelba::test
