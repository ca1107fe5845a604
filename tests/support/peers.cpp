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
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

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
long long writeSome(Native s, const char* data, size_t size, bool) {
  return ::send(s, data, static_cast<int>(size), 0);
}
void closeNative(Native s) {
  ::closesocket(s);
}
int waitWritable(Native s, int ms) {
  WSAPOLLFD p{s, POLLWRNORM, 0};
  return ::WSAPoll(&p, 1, ms);
}
void setNonBlocking(Native s) {
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
}
bool wouldBlock() {
  return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
#else
using Native = int;
int waitReadable(Native fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms);
}
// read() serves terminals and sockets alike; a socket is written with
// send() so that a peer gone away fails the write instead of raising SIGPIPE.
long long readSome(Native fd, char* data, size_t size) {
  return ::read(fd, data, size);
}
long long writeSome(Native fd, const char* data, size_t size, bool socket) {
  return socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
}
void closeNative(Native fd) {
  ::close(fd);
}
int waitWritable(Native fd, int ms) {
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, ms);
}
void setNonBlocking(Native fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}
bool wouldBlock() {
  return errno == EAGAIN || errno == EWOULDBLOCK;
}
#endif

// INVALID_SOCKET has all bits set, so it is stored as -1 and the tests for a negative handle work
// on Windows too.
Native native(std::intptr_t handle) {
  return static_cast<Native>(handle);
}

using Enough = std::function<bool(const std::string&)>;

// Reads from fd until `enough` holds for what came, `most` bytes came, the
// other end closed (or the read failed) or the deadline; `closed` tells
// whether the other end closed.
std::string readWhile(std::intptr_t fd, milliseconds limit, size_t most, const Enough& enough,
                      bool* closed = nullptr) {
  std::string out;
  if (closed) *closed = false;
  // One deadline covers all the rounds: with a limit of 2000 ms and a first piece after 500 ms,
  // the next wait lasts at most 1500 ms.
  auto deadline = std::chrono::steady_clock::now() + limit;
  // `enough` is asked before the first read as well, so a condition that holds for the empty text
  // returns at once.
  while (out.size() < most && !enough(out)) {
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast cuts to whole milliseconds, so less than 1 ms left counts as none, and a limit of 0
    // reads nothing even when bytes are waiting.
    if (left.count() <= 0) break;
    if (waitReadable(native(fd), static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    // Never takes more than was asked for, so later bytes stay for the next read: for 5000 bytes
    // the first round asks for 4096 and, if it gets them, the second for 904.
    long long n = readSome(native(fd), buffer, std::min(sizeof buffer, most - out.size()));
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Reads from fd until `count` bytes or the deadline.
std::string readFor(std::intptr_t fd, size_t count, milliseconds limit) {
  // The condition never holds, which leaves the count, the deadline and a closed or failed read to
  // end the loop. The result may thus be shorter than `count`.
  return readWhile(fd, limit, count, [](const std::string&) { return false; });
}

// Writes all the bytes; false when a write fails.
bool writeAll(std::intptr_t fd, const std::string& bytes, bool socket) {
  size_t done = 0;
  while (done < bytes.size()) {
    // The system may take part of the bytes: if 6 of 10 are taken, the next round starts at offset
    // 6. There is no time limit here, so a peer that stops reading can block the call.
    long long n = writeSome(native(fd), bytes.data() + done, bytes.size() - done, socket);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void writeAllOrThrow(std::intptr_t fd, const std::string& bytes, bool socket) {
  if (!writeAll(fd, bytes, socket)) throw std::runtime_error("write failed");
}

// Port 0 lets the system choose a free port when the address is bound.
sockaddr_in loopback(int port, const std::string& ip = "127.0.0.1") {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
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
  // The raw settings go to openpty() so that they hold before the program opens the slave. A
  // terminal in its usual mode would echo bytes back to the master and hold input until a line
  // ends.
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

// Both handles become -1, so the destructor can call this again without closing a number that the
// system has since given to another file.
void PseudoTerminal::vanish() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}
#endif

void PseudoTerminal::write(const std::string& bytes) {
  writeAllOrThrow(master_, bytes, false);
}

std::string PseudoTerminal::read(size_t count, milliseconds limit) {
  return readFor(master_, count, limit);
}

std::string PseudoTerminal::drain(milliseconds limit) {
  // No count can end this read, so it lasts the whole limit unless the read fails.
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
  // Larger than any UDP payload over IPv4 (65507 bytes), so a datagram is never cut. An empty
  // datagram gives the same result as none.
  std::string buffer(65536, '\0');
  long long n = ::recv(native(fd_), buffer.data(), static_cast<int>(buffer.size()), 0);
  buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buffer;
}

int freeUdpPort() {
  // The probe closes its socket on return, so the port is free for the caller but not reserved.
  UdpPeer probe;
  return probe.port();
}

TcpServer::TcpServer(const std::string& host) {
  listener_ = static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
  int yes = 1;
  ::setsockopt(native(listener_), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes),
               sizeof yes);
  auto address = loopback(0, host);
  ::bind(native(listener_), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(native(listener_), 4);
  port_ = boundPort(listener_);
}

TcpServer::~TcpServer() {
  closeConnection();
  closeNative(native(listener_));
}

bool TcpServer::accept(milliseconds limit) {
  // A waiting connection makes the listener readable, so accept() below is reached only when there
  // is one to take.
  if (waitReadable(native(listener_), static_cast<int>(limit.count())) <= 0) return false;
  connection_ = static_cast<std::intptr_t>(::accept(native(listener_), nullptr, nullptr));
  return connection_ >= 0;
}

void TcpServer::write(const std::string& bytes) {
  writeAllOrThrow(connection_, bytes, true);
}

std::string TcpServer::read(size_t count, milliseconds limit) {
  return readFor(connection_, count, limit);
}

void TcpServer::closeConnection() {
  if (connection_ >= 0) closeNative(native(connection_));
  // Marks the connection as gone, so that the destructor does not close it a second time.
  connection_ = -1;
}

FloodingPeer::FloodingPeer(std::string start, std::string filler, const std::string& host,
                           size_t most)
    : start_(std::move(start)), filler_(std::move(filler)), most_(most) {
  listener_ = static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
  auto address = loopback(0, host);
  ::bind(native(listener_), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(native(listener_), 16);
  port_ = boundPort(listener_);
  thread_ = std::thread([this] {
    std::vector<std::thread> served;
    while (!ended()) {
      // Looks again now and then whether the peer is to end.
      if (waitReadable(native(listener_), 50) <= 0) continue;
      auto connection = static_cast<std::intptr_t>(::accept(native(listener_), nullptr, nullptr));
      if (connection >= 0) served.emplace_back([this, connection] { serve(connection); });
    }
    for (auto& t : served) t.join();
  });
}

bool FloodingPeer::ended() {
  std::lock_guard lock(mutex_);
  return done_;
}

// Writes all the bytes unless the connection breaks or the peer is to end
// first: the writes never block, as the other side may never read again nor
// close (a station killed under Wine with a read pending can leave its end
// of the connection open).
bool FloodingPeer::send(std::intptr_t connection, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !ended()) {
    long long n = writeSome(native(connection), bytes.data() + done, bytes.size() - done, true);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && wouldBlock())
      waitWritable(native(connection), 50);
    else
      return false;
  }
  return done == bytes.size();
}

void FloodingPeer::serve(std::intptr_t connection) {
  readFor(connection, 1, milliseconds(10000));  // the request has come
  setNonBlocking(native(connection));
  bool open = send(connection, start_);
  for (size_t sent = 0; open && !filler_.empty() && sent < most_; sent += filler_.size())
    open = send(connection, filler_);
  {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_; });
  }
  closeNative(native(connection));
}

FloodingPeer::~FloodingPeer() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  ended_.notify_all();
  thread_.join();
  closeNative(native(listener_));
}

// Each failed step returns with connected_ still false, and the caller learns of it from
// connected() instead of an exception.
TcpClient::TcpClient(int port, const std::string& from, int receiveBuffer) {
  fd_ = static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
  if (fd_ < 0) return;
  // Must come before connect(): TCP settles its window scaling in the handshake, from the buffer
  // size set by then.
  if (receiveBuffer > 0 &&
      ::setsockopt(native(fd_), SOL_SOCKET, SO_RCVBUF,
                   reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer) != 0)
    return;
  if (!from.empty()) {
    // Only the source address is fixed; port 0 leaves the port to the system.
    auto source = loopback(0, from);
    if (::bind(native(fd_), reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) return;
  }
  auto address = loopback(port);
  connected_ = ::connect(native(fd_), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

TcpClient::~TcpClient() {
  if (fd_ >= 0) closeNative(native(fd_));
}

bool TcpClient::write(const std::string& bytes) {
  return connected_ && writeAll(fd_, bytes, true);
}

std::string TcpClient::readUntil(const std::function<bool(const std::string&)>& enough,
                                 milliseconds limit, bool* closed) {
  // Cleared before the connection is checked, so the caller's flag is set even when there was
  // never a connection.
  if (closed) *closed = false;
  if (!connected_) return {};
  return readWhile(fd_, limit, SIZE_MAX, enough, closed);
}

std::string TcpClient::readUntilClosed(milliseconds limit, bool* closed) {
  return readUntil([](const std::string&) { return false; }, limit, closed);
}

bool TcpClient::closedByPeer() {
  if (!connected_ || waitReadable(native(fd_), 0) <= 0) return false;
  // Readable with nothing to read: the peer's end of the stream (or its reset).
  char byte;
  // MSG_PEEK leaves the byte for a later read. Unread data hides the close: if the peer sent 3
  // bytes and closed, this stays false until they have been read.
  return ::recv(native(fd_), &byte, 1, MSG_PEEK) <= 0;
}

}  // namespace tf::test
