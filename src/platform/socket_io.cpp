// The socket calls that both systems spell alike (with the headers each
// keeps them in).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <cstdlib>

#include "platform/socket_io.h"

namespace tf::platform {

namespace {

// The numeric flags keep this from asking a name server, so it does not block on a lookup. Going
// through text also serves IPv4 and IPv6 alike: service "8080" becomes port 8080. `ip` and `port`
// are set only on success.
bool addressText(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return false;
  ip = host;
  port = std::atoi(service);
  return true;
}

}  // namespace

bool peerAddress(SocketHandle sock, std::string& ip, int& port) {
  // sockaddr_storage is large enough for an address of either family; `len` goes in as its size
  // and comes back as the length used.
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  return ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
         addressText(addr, len, ip, port);
}

// For a socket bound to port 0 this tells the port the system chose.
bool localAddress(SocketHandle sock, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  return ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
         addressText(addr, len, ip, port);
}

void listenWithLongestQueue(SocketHandle sock) {
  ::listen(sock, SOMAXCONN);
}

}  // namespace tf::platform
