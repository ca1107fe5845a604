/*
 * Lists interface addresses through getifaddrs and pings a host over an ICMP socket. Ping opens
 * the socket, sends one request, then reads messages until one settles the probe or a second has
 * passed. Each message is reduced to its sender and ICMP bytes, and answersProbe judges it. The
 * kind of socket obtained decides both whether an IP header must be stripped and whether the
 * identifier is compared.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

#include "platform/icmp_echo.h"
#include "platform/network.h"

namespace tf::platform {

namespace {

// Reads errno, so it must be called before anything else can change it.
std::string errnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Matches ::ffff:a.b.c.d, whose last four bytes are the IPv4 address.
bool isMappedIPv4(const in6_addr& a) {
  static const unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(a.s6_addr, kPrefix, 12) == 0;
}

// Owns the descriptor, so each way out of Ping closes it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::vector<InterfaceAddress>> listInterfaceAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return fail(errnoText("route ip+net: netlinkrib"));
  std::vector<InterfaceAddress> out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    InterfaceAddress a;
    a.interfaceName = it->ifa_name ? it->ifa_name : "";
    a.up = it->ifa_flags & IFF_UP;
    a.broadcast = it->ifa_flags & IFF_BROADCAST;
    a.loopbackInterface = it->ifa_flags & IFF_LOOPBACK;
    a.hasNetmask = it->ifa_netmask != nullptr;
    char text[INET6_ADDRSTRLEN] = {};
    if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      a.isIPv4 = true;
      a.isLoopbackAddress = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    } else if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(it->ifa_addr);
      if (isMappedIPv4(in6->sin6_addr)) {
        inet_ntop(AF_INET, in6->sin6_addr.s6_addr + 12, text, sizeof text);
        a.isIPv4 = true;
        a.isLoopbackAddress = in6->sin6_addr.s6_addr[12] == 127;
      } else {
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        a.isLoopbackAddress = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
      }
    } else {
      // Entries without an address or of another family, such as link-layer ones, are left out.
      continue;
    }
    a.address = text;
    out.push_back(std::move(a));
  }
  freeifaddrs(list);
  return out;
}

Result<void> Ping(const std::string& ip) {
  // The unprivileged ICMP socket first; the raw socket where it is refused.
  bool datagram = true;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    datagram = false;
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return fail(errnoText("listen ip4:icmp 0.0.0.0: socket"));
  }
  Fd socket(fd);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  if (inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1)
    return fail("write ip4 0.0.0.0: invalid address \"" + ip + "\"");
  EchoProbe probe;
  std::memcpy(probe.target.data(), &to.sin_addr, 4);
  probe.id = static_cast<uint16_t>(::getpid() & 0xFFFF);
  // Pings of this process at the same time hold different descriptors: as
  // the sequence number, it tells each its own reply.
  probe.sequence = static_cast<uint16_t>(fd);
  probe.checkId = !datagram;
  auto request = echoRequest(probe.id, probe.sequence);
  if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) <
      0)
    return fail(errnoText(("write ip4 0.0.0.0->" + ip).c_str()));

  // One deadline covers the whole loop, so a stream of unrelated messages cannot prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  unsigned char packet[1500];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remainder is cut to whole milliseconds, so less than one left already counts as a
    // timeout.
    if (left.count() <= 0) return fail("read ip4 0.0.0.0: i/o timeout");
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    // A signal interrupted the wait; going round again recomputes the time left.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fail(errnoText("read ip4 0.0.0.0"));
    if (ready == 0) return fail("read ip4 0.0.0.0: i/o timeout");
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    ssize_t n =
        ::recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (n < 0) return fail(errnoText("read ip4 0.0.0.0"));
    std::span<const unsigned char> message(packet, static_cast<size_t>(n));
    IPv4Bytes from{};
    std::memcpy(from.data(), &sender.sin_addr, 4);
    if (!datagram) {
      // A raw socket hands over the IP header too.
      if (message.size() < 20) continue;
      // Header length in 32-bit words: 0x45 gives 5 * 4 = 20 bytes. The ICMP message starts after
      // that, and bytes 12 to 15 hold the sender's address.
      size_t headerLength = static_cast<size_t>(packet[0] & 0x0F) * 4;
      if (message.size() < headerLength) continue;
      std::memcpy(from.data(), packet + 12, 4);
      message = message.subspan(headerLength);
    }
    // An ICMP error about this request returns from Ping here; false means the message concerned
    // something else, and the loop reads on.
    auto answer = TF_TRY(answersProbe(message, from, probe));
    if (answer) return {};
  }
}

}  // namespace tf::platform
