// Windows forms of the API server's socket calls: WSAPoll(), and a pair of
// connected loopback sockets as the wake-up signal (WSAPoll watches sockets
// only).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>

#include "platform/socket_io.h"

namespace tf::platform {

namespace {

// Negative waits become 0 because WSAPoll() would take them as endless; the cap of 1 << 30 ms fits
// an int.
int toPollTimeout(std::chrono::milliseconds wait) {
  return static_cast<int>(std::clamp<long long>(wait.count(), 0, 1 << 30));
}

// Two connected TCP sockets on the loopback address.
bool connectedPair(SOCKET& a, SOCKET& b) {
  // Both start out invalid so that the clean-up at the end can tell which sockets were made.
  a = b = INVALID_SOCKET;
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  // The port stays 0, so the system picks a free one. getsockname() then writes it into `addr`,
  // which connect() uses below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
            ::listen(listener, 1) == 0;
  if (ok) {
    // One thread can do both halves: the listener's queue takes the connection, so connect()
    // finishes before accept() is called.
    a = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ok = a != INVALID_SOCKET && ::connect(a, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  }
  if (ok) {
    b = ::accept(listener, nullptr, nullptr);
    ok = b != INVALID_SOCKET;
  }
  ::closesocket(listener);
  // Accepting is the last step, so on failure `b` was never opened and only `a` may need closing.
  if (!ok) {
    if (a != INVALID_SOCKET) ::closesocket(a);
    a = b = INVALID_SOCKET;
  }
  return ok;
}

}  // namespace

WakeSignal::WakeSignal() {
  SOCKET readEnd, writeEnd;
  // The result needs no check: after a failure both sockets are INVALID_SOCKET, the value that
  // watched() promises for a signal that could not be made.
  connectedPair(readEnd, writeEnd);
  readEnd_ = readEnd;
  writeEnd_ = writeEnd;
}

WakeSignal::~WakeSignal() {
  for (SOCKET s : {readEnd_, writeEnd_})
    if (s != INVALID_SOCKET) ::closesocket(s);
}

// The byte waits in the other socket's receive buffer, which keeps that end readable until lower()
// takes it out.
void WakeSignal::raise() {
  char byte = 1;
  ::send(writeEnd_, &byte, 1, 0);
}

// The socket blocks, so a call without a matching raise() would wait here for a byte.
void WakeSignal::lower() {
  char byte;
  ::recv(readEnd_, &byte, 1, 0);
}

SocketWait waitForSocket(SocketHandle sock, bool forWriting, std::chrono::milliseconds limit,
                         const WakeSignal* wake) {
  SOCKET wakeSocket = wake ? wake->watched() : INVALID_SOCKET;
  SHORT events = forWriting ? POLLWRNORM : POLLRDNORM;
  std::array<WSAPOLLFD, 2> fds{WSAPOLLFD{sock, events, 0}, WSAPOLLFD{wakeSocket, POLLRDNORM, 0}};
  // Without a usable signal only the first entry is passed, so the invalid socket is never polled.
  int n = ::WSAPoll(fds.data(), wakeSocket == INVALID_SOCKET ? 1 : 2, toPollTimeout(limit));
  if (n == 0) return SocketWait::timedOut;
  if (n < 0) return SocketWait::woken;
  // An error or hang-up on the socket also sets revents, so it is reported as ready and comes out
  // in the next send or receive.
  return fds[0].revents ? SocketWait::ready : SocketWait::woken;
}

std::ptrdiff_t sendSome(SocketHandle sock, const char* data, size_t size) {
  // Winsock takes the length as an int, so a larger block is cut to 1 GiB. Callers must go by the
  // returned count and send the rest themselves.
  return ::send(sock, data, static_cast<int>(std::min<size_t>(size, 1 << 30)), 0);
}

std::ptrdiff_t receiveSome(SocketHandle sock, char* data, size_t size) {
  return ::recv(sock, data, static_cast<int>(std::min<size_t>(size, 1 << 30)), 0);
}

bool receivedOnThisProcessor(SocketHandle) {
  return false;
}

void endSending(SocketHandle sock) {
  ::shutdown(sock, SD_SEND);
}

void closeConnection(SocketHandle sock) {
  ::shutdown(sock, SD_BOTH);
  ::closesocket(sock);
}

}  // namespace tf::platform
