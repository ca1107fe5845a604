#include "support/peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace tf::test {

namespace {

// Reads from fd until `count` bytes or the deadline.
std::string readFor(int fd, size_t count, milliseconds limit) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (out.size() < count) {
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - out.size()));
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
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

int boundPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  char name[256];
  termios raw{};
  cfmakeraw(&raw);
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  slaveName_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  vanish();
  if (slave_ >= 0) ::close(slave_);
}

void PseudoTerminal::write(const std::string& bytes) {
  writeAll(master_, bytes);
}

std::string PseudoTerminal::read(size_t count, milliseconds limit) {
  return readFor(master_, count, limit);
}

std::string PseudoTerminal::drain(milliseconds limit) {
  return readFor(master_, SIZE_MAX, limit);
}

void PseudoTerminal::vanish() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

UdpPeer::UdpPeer() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  auto address = loopback(0);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  port_ = boundPort(fd_);
}

UdpPeer::~UdpPeer() {
  ::close(fd_);
}

void UdpPeer::sendTo(int port, const std::string& bytes) {
  auto address = loopback(port);
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
           sizeof address);
}

std::string UdpPeer::receive(milliseconds limit) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return {};
  std::string buffer(65536, '\0');
  ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
  buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buffer;
}

int freeUdpPort() {
  UdpPeer probe;
  return probe.port();
}

TcpServer::TcpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  auto address = loopback(0);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 4);
  port_ = boundPort(listener_);
}

TcpServer::~TcpServer() {
  closeConnection();
  ::close(listener_);
}

bool TcpServer::accept(milliseconds limit) {
  pollfd p{listener_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  connection_ = ::accept(listener_, nullptr, nullptr);
  return connection_ >= 0;
}

void TcpServer::write(const std::string& bytes) {
  writeAll(connection_, bytes);
}

std::string TcpServer::read(size_t count, milliseconds limit) {
  return readFor(connection_, count, limit);
}

void TcpServer::closeConnection() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
}

}  // namespace tf::test
