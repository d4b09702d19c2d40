#include "display_clients.h"

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "file_descriptor.h"
#include "process_stat.h"

namespace macos::x11 {

namespace {

// Past this many processes remembered, the verdicts start afresh.
constexpr std::size_t kMostVerdicts = 1024;

// A socket name as the kernel gives it: a path ends at its first NUL, an
// abstract name (a NUL first) takes every byte.
std::string socketName(const char* bytes, std::size_t length) {
  std::string name(bytes, length);
  if (!name.empty() && name[0] != '\0') name.resize(std::strlen(name.c_str()));
  return name;
}

// The names that our connection's peer is bound to, in both forms; none when
// it is not a named unix socket.
std::vector<std::string> displaySocketNames(int connection) {
  sockaddr_un peer{};
  socklen_t length = sizeof peer;
  if (getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
    return {};
  const std::size_t pathOffset = offsetof(sockaddr_un, sun_path);
  if (length <= pathOffset) return {};
  const std::string name = socketName(peer.sun_path, length - pathOffset);
  if (name.empty() || name == std::string(1, '\0')) return {};
  const std::string twin = name[0] == '\0' ? name.substr(1) : std::string(1, '\0') + name;
  return {name, twin};
}

// The inode numbers of the sockets that the process holds; nothing when its
// descriptors cannot be read.
std::optional<std::vector<std::uint32_t>> socketsOf(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (!listing) return std::nullopt;
  constexpr std::string_view kPrefix = "socket:[";
  std::vector<std::uint32_t> sockets;
  while (const dirent* entry = readdir(listing.get())) {
    char target[64];
    const ssize_t length = readlinkat(dirfd(listing.get()), entry->d_name, target, sizeof target);
    if (length <= 0) continue;  // "." and "..", or a descriptor closed meanwhile
    const std::string_view link(target, static_cast<std::size_t>(length));
    if (!link.starts_with(kPrefix)) continue;
    std::uint32_t inode = 0;
    const char* first = link.data() + kPrefix.size();
    if (std::from_chars(first, link.data() + link.size(), inode).ec == std::errc()) sockets.push_back(inode);
  }
  return sockets;
}

// What NETLINK_SOCK_DIAG tells about the connected unix sockets of this
// network namespace: whether one of `sockets` has a peer bound to one of
// `names` (the server's side of a connection carries its listener's name).
// Nothing when the kernel does not answer.
class UnixSocketDiagnosis {
 public:
  UnixSocketDiagnosis(const std::vector<std::uint32_t>& sockets, const std::vector<std::string>& names)
      : sockets_(sockets), names_(names) {
    std::sort(sockets_.begin(), sockets_.end());
  }

  std::optional<bool> peerBoundToName() {
    const FileDescriptor netlink(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0) return std::nullopt;
    struct {
      nlmsghdr header;
      unix_diag_req question;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.question.sdiag_family = AF_UNIX;
    request.question.udiag_states = 1u << TCP_ESTABLISHED;  // both ends of every connection
    request.question.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(netlink.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof request))
      return std::nullopt;
    std::vector<char> buffer(32768);
    for (;;) {
      const ssize_t received = recv(netlink.get(), buffer.data(), buffer.size(), 0);
      if (received < 0 && errno == EINTR) continue;
      if (received <= 0) return std::nullopt;
      switch (readMessages(buffer.data(), static_cast<std::size_t>(received))) {
        case Progress::More:
          continue;
        case Progress::Failed:
          return std::nullopt;
        case Progress::Done: {
          std::sort(displaySide_.begin(), displaySide_.end());
          return std::any_of(peers_.begin(), peers_.end(), [this](std::uint32_t peer) {
            return std::binary_search(displaySide_.begin(), displaySide_.end(), peer);
          });
        }
      }
    }
  }

 private:
  enum class Progress { More, Done, Failed };

  template <typename T>
  static T read(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }

  Progress readMessages(const char* data, std::size_t length) {
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= length) {
      const auto header = read<nlmsghdr>(data + offset);
      if (header.nlmsg_len < sizeof(nlmsghdr) || offset + header.nlmsg_len > length) return Progress::Failed;
      // A dump that sockets changed under may have left some out.
      if (header.nlmsg_type == NLMSG_ERROR || (header.nlmsg_flags & NLM_F_DUMP_INTR)) return Progress::Failed;
      if (header.nlmsg_type == NLMSG_DONE) return Progress::Done;
      if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY)
        readSocket(data + offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
      offset += NLMSG_ALIGN(header.nlmsg_len);
    }
    return Progress::More;
  }

  void readSocket(const char* data, std::size_t length) {
    if (length < sizeof(unix_diag_msg)) return;
    const auto described = read<unix_diag_msg>(data);
    const bool ours = std::binary_search(sockets_.begin(), sockets_.end(), described.udiag_ino);
    std::size_t offset = NLMSG_ALIGN(sizeof(unix_diag_msg));
    while (offset + NLA_HDRLEN <= length) {
      const auto attribute = read<nlattr>(data + offset);
      if (attribute.nla_len < NLA_HDRLEN || offset + attribute.nla_len > length) return;
      const char* payload = data + offset + NLA_HDRLEN;
      const std::size_t size = attribute.nla_len - NLA_HDRLEN;
      const int type = attribute.nla_type & NLA_TYPE_MASK;
      if (type == UNIX_DIAG_PEER && ours && size >= sizeof(std::uint32_t)) peers_.push_back(read<std::uint32_t>(payload));
      if (type == UNIX_DIAG_NAME && std::find(names_.begin(), names_.end(), socketName(payload, size)) != names_.end())
        displaySide_.push_back(described.udiag_ino);
      offset += NLA_ALIGN(attribute.nla_len);
    }
  }

  std::vector<std::uint32_t> sockets_;
  const std::vector<std::string>& names_;
  std::vector<std::uint32_t> peers_;        // the peers of the process's sockets
  std::vector<std::uint32_t> displaySide_;  // the server's ends of connections to the display
};

}  // namespace

DisplayClients::DisplayClients(int connection) : names_(displaySocketNames(connection)) {}

bool DisplayClients::holdsConnection(pid_t pid, const std::vector<std::uint32_t>& through) {
  if (!canTell()) return false;
  process::ProcessHandle handle;
  const auto stat = process::readProcessStat(pid, &handle);
  if (!stat) return false;
  const auto known = verdicts_.find(pid);
  if (known != verdicts_.end() && known->second.identity == stat->identity && known->second.through == through)
    return known->second.holds;
  std::optional<bool> holds = false;  // descriptors that cannot be read: no holder to be seen
  if (const auto sockets = socketsOf(pid); sockets && !sockets->empty())
    holds = UnixSocketDiagnosis(*sockets, names_).peerBoundToName();
  // What was read through the pid was another's if the process has gone.
  if (!holds || handle.hasExited()) return false;
  if (verdicts_.size() >= kMostVerdicts) verdicts_.clear();
  verdicts_[pid] = Verdict{stat->identity, through, *holds};
  return *holds;
}

}  // namespace macos::x11
