/*
 * Relays X connections through one process. It listens on an abstract unix socket in a fixed
 * number range, or on a loopback port that the kernel chooses, and prints the resulting display.
 * It then loops on poll. Each accepted client gets a new connection of its own to the server's
 * filesystem socket, and the pair joins a list whose order matches the poll array. Bytes are
 * copied both ways through one shared buffer, and a pair is dropped, closing both sockets, once
 * either side ends or fails.
 */
#include "x_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace quelba::test {

namespace {

// Xvfb -displayfd takes the lowest free numbers; the tests' display that
// nobody serves is :4711.
constexpr int kFirstDisplay = 5000;
constexpr int kLastDisplay = 5999;
// X over TCP listens on port 6000 plus the display number, so port 6042 means display :42.
constexpr int kFirstTcpPort = 6000;  // display 0's port

// An open socket that closes itself.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  // Swapping hands the old descriptor to the moved-from socket, whose destructor closes it.
  Socket& operator=(Socket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The socket of display `number` as X names it: "/tmp/.X11-unix/X<number>",
// as a path, or as an abstract name (a NUL first).
socklen_t displaySocket(int number, bool abstract, sockaddr_un& address) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  const std::size_t start = abstract ? 1 : 0;
  std::memcpy(address.sun_path + start, path.data(), path.size());
  // An abstract name starts with a NUL and has no terminator, so its length is exact. The path for
  // 5000 is 20 bytes, giving sun_path's offset plus 21.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start + path.size());
}

Socket listenOnDisplayNumber(std::string& display) {
  // Numbers are tried in order, and the first whose abstract name binds is taken. A listener that
  // fails to bind is closed when the next turn begins.
  for (int number = kFirstDisplay; number <= kLastDisplay; ++number) {
    Socket listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address;
    const socklen_t length = displaySocket(number, true, address);
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(listener.get(), 64) == 0) {
      display = ":" + std::to_string(number);
      return listener;
    }
  }
  return Socket();
}

Socket listenOnLoopbackPort(std::string& display) {
  Socket listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at 0 so the kernel picks a free one; getsockname reads it back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(listener.get(), 64) != 0 ||
      getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return Socket();
  const int port = ntohs(address.sin_port);
  // A port at or below 6000 would give a display number of zero or less.
  if (port <= kFirstTcpPort) return Socket();
  display = "127.0.0.1:" + std::to_string(port - kFirstTcpPort);
  return listener;
}

Socket connectToServer(const std::string& serverDisplay) {
  // The number follows the last colon, so ":12" and "host:12" both give 12; the server is reached
  // only through its filesystem socket.
  const auto colon = serverDisplay.rfind(':');
  if (colon == std::string::npos) return Socket();
  Socket server(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address;
  const socklen_t length = displaySocket(std::atoi(serverDisplay.c_str() + colon + 1), false, address);
  if (connect(server.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return Socket();
  return server;
}

bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE and ending the relay; send returns -1
    // instead.
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Moves what `from` has to `to`; false once either side has closed.
bool pass(int from, int to, std::vector<char>& buffer) {
  ssize_t received;
  while ((received = read(from, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
  }
  // A read of 0 (end of file) or an error ends the pair, and so does a failed send.
  return received > 0 && sendAll(to, buffer.data(), static_cast<std::size_t>(received));
}

struct Relayed {
  Socket client, server;
};

}  // namespace

int relayXConnections(RelayListening listening, const std::string& serverDisplay) {
  std::string display;
  const Socket listener =
      listening == RelayListening::UnixSocket ? listenOnDisplayNumber(display) : listenOnLoopbackPort(display);
  if (listener.get() < 0) {
    std::perror("listening");
    return 2;
  }
  std::printf("display %s\nready\n", display.c_str());
  std::fflush(stdout);
  std::vector<Relayed> relayed;
  std::vector<char> buffer(65536);
  for (;;) {
    // The poll array is rebuilt each turn: the listener at 0, then each pair's client at 1 + 2i
    // and its server at 2 + 2i.
    std::vector<pollfd> watched{{listener.get(), POLLIN, 0}};
    for (const Relayed& pair : relayed) {
      watched.push_back({pair.client.get(), POLLIN, 0});
      watched.push_back({pair.server.get(), POLLIN, 0});
    }
    // Waits with no timeout; any error other than EINTR ends the relay with status 3.
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 3;
    }
    std::vector<Relayed> open;
    for (std::size_t i = 0; i < relayed.size(); ++i) {
      constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
      Relayed& pair = relayed[i];
      // POLLHUP and POLLERR count as readable, so the read in pass sees the close or error and
      // drops the pair.
      const bool fromClient = (watched[1 + 2 * i].revents & kReadable) != 0;
      const bool fromServer = (watched[2 + 2 * i].revents & kReadable) != 0;
      // A side that closes takes the other with it, as the server sees a client go.
      if ((!fromClient || pass(pair.client.get(), pair.server.get(), buffer)) &&
          (!fromServer || pass(pair.server.get(), pair.client.get(), buffer)))
        open.push_back(std::move(pair));
    }
    // Pairs left out of the new list are destroyed here, which closes both of their sockets.
    relayed = std::move(open);
    // New clients are added after the copying, so the indices still match this turn's poll array.
    if (watched[0].revents & POLLIN) {
      Socket client(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      Socket server = connectToServer(serverDisplay);
      // If the server cannot be reached, the accepted client is closed at once.
      if (client.get() >= 0 && server.get() >= 0) relayed.push_back({std::move(client), std::move(server)});
    }
  }
}

}  // namespace quelba::test
