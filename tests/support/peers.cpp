#include "support/peers.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace tf::test {

namespace {

// The few calls that differ: sockets are no file descriptors on Windows
// (and pseudo-terminals do not exist there).
#ifdef _WIN32
using Native = SOCKET;
using socklen_t = int;
const bool kSocketsReady = [] {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
int waitReadable(Native s, int ms) {
  WSAPOLLFD p{s, POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, ms);
}
long long readSome(Native s, char* data, size_t size) {
  return ::recv(s, data, static_cast<int>(size), 0);
}
long long writeSome(Native s, const char* data, size_t size) {
  return ::send(s, data, static_cast<int>(size), 0);
}
void closeNative(Native s) {
  ::closesocket(s);
}
#else
using Native = int;
int waitReadable(Native fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms);
}
// read() and write() serve terminals and sockets alike.
long long readSome(Native fd, char* data, size_t size) {
  return ::read(fd, data, size);
}
long long writeSome(Native fd, const char* data, size_t size) {
  return ::write(fd, data, size);
}
void closeNative(Native fd) {
  ::close(fd);
}
#endif

Native native(std::intptr_t handle) {
  return static_cast<Native>(handle);
}

// Reads from fd until `count` bytes or the deadline.
std::string readFor(std::intptr_t fd, size_t count, milliseconds limit) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (out.size() < count) {
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (waitReadable(native(fd), static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    long long n = readSome(native(fd), buffer, std::min(sizeof buffer, count - out.size()));
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

void writeAll(std::intptr_t fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    long long n = writeSome(native(fd), bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<size_t>(n);
  }
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

int boundPort(std::intptr_t fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(native(fd), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

}  // namespace

#ifdef _WIN32
PseudoTerminal::PseudoTerminal() {
  throw std::runtime_error("pseudo-terminals exist on Linux only");
}
PseudoTerminal::~PseudoTerminal() = default;
void PseudoTerminal::vanish() {}
#else
PseudoTerminal::PseudoTerminal() {
  char name[256];
  termios raw{};
  cfmakeraw(&raw);
  int master, slave;
  if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  master_ = master;
  slave_ = slave;
  slaveName_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  vanish();
  if (slave_ >= 0) ::close(slave_);
}

void PseudoTerminal::vanish() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}
#endif

void PseudoTerminal::write(const std::string& bytes) {
  writeAll(master_, bytes);
}

std::string PseudoTerminal::read(size_t count, milliseconds limit) {
  return readFor(master_, count, limit);
}

std::string PseudoTerminal::drain(milliseconds limit) {
  return readFor(master_, SIZE_MAX, limit);
}

UdpPeer::UdpPeer() {
  fd_ = static_cast<std::intptr_t>(::socket(AF_INET, SOCK_DGRAM, 0));
  auto address = loopback(0);
  ::bind(native(fd_), reinterpret_cast<sockaddr*>(&address), sizeof address);
  port_ = boundPort(fd_);
}

UdpPeer::~UdpPeer() {
  closeNative(native(fd_));
}

void UdpPeer::sendTo(int port, const std::string& bytes) {
  auto address = loopback(port);
  ::sendto(native(fd_), bytes.data(), static_cast<int>(bytes.size()), 0,
           reinterpret_cast<sockaddr*>(&address), sizeof address);
}

std::string UdpPeer::receive(milliseconds limit) {
  if (waitReadable(native(fd_), static_cast<int>(limit.count())) <= 0) return {};
  std::string buffer(65536, '\0');
  long long n = ::recv(native(fd_), buffer.data(), static_cast<int>(buffer.size()), 0);
  buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buffer;
}

int freeUdpPort() {
  UdpPeer probe;
  return probe.port();
}

TcpServer::TcpServer() {
  listener_ = static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
  int yes = 1;
  ::setsockopt(native(listener_), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes),
               sizeof yes);
  auto address = loopback(0);
  ::bind(native(listener_), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(native(listener_), 4);
  port_ = boundPort(listener_);
}

TcpServer::~TcpServer() {
  closeConnection();
  closeNative(native(listener_));
}

bool TcpServer::accept(milliseconds limit) {
  if (waitReadable(native(listener_), static_cast<int>(limit.count())) <= 0) return false;
  connection_ = static_cast<std::intptr_t>(::accept(native(listener_), nullptr, nullptr));
  return connection_ >= 0;
}

void TcpServer::write(const std::string& bytes) {
  writeAll(connection_, bytes);
}

std::string TcpServer::read(size_t count, milliseconds limit) {
  return readFor(connection_, count, limit);
}

void TcpServer::closeConnection() {
  if (connection_ >= 0) closeNative(native(connection_));
  connection_ = -1;
}

}  // namespace tf::test
