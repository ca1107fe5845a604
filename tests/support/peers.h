// Real peers for the tests: a pseudo-terminal standing in for a desktop
// reader on a serial port, a UDP socket and a TCP server on loopback
// standing in for timing devices, and a TCP client that writes requests
// byte for byte as a test spells them. Every read waits at most a given
// time; no write raises a signal when the other end is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

namespace tf::test {

using std::chrono::milliseconds;

// The master side of a pseudo-terminal; the program opens slaveName() as
// its serial port. The terminal is raw, so bytes pass unchanged. Linux only:
// on Windows the constructor throws.
#ifdef _WIN32
inline constexpr bool kPseudoTerminals = false;
#else
inline constexpr bool kPseudoTerminals = true;
#endif
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& slaveName() const { return slaveName_; }
  void write(const std::string& bytes);
  // Reads until `count` bytes have come or the time is up.
  std::string read(size_t count, milliseconds limit = milliseconds(2000));
  // Everything that arrives within the time.
  std::string drain(milliseconds limit = milliseconds(100));
  // Closes the master: the port vanishes for the program.
  void vanish();

 private:
  std::intptr_t master_ = -1;
  std::intptr_t slave_ = -1;  // kept open so the terminal lives until vanish()
  std::string slaveName_;
};

// A UDP socket bound to a free loopback port.
class UdpPeer {
 public:
  UdpPeer();
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  int port() const { return port_; }
  void sendTo(int port, const std::string& bytes);
  // One datagram, or the empty text when none came in time.
  std::string receive(milliseconds limit = milliseconds(2000));

 private:
  std::intptr_t fd_ = -1;  // a file descriptor, or a SOCKET on Windows
  int port_ = 0;
};

// A free UDP port on loopback.
int freeUdpPort();

// A TCP server on a free port of a loopback address that takes one
// connection.
class TcpServer {
 public:
  explicit TcpServer(const std::string& host = "127.0.0.1");
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  int port() const { return port_; }
  // Waits for the program to connect.
  bool accept(milliseconds limit = milliseconds(2000));
  void write(const std::string& bytes);
  std::string read(size_t count, milliseconds limit = milliseconds(2000));
  // Closes the accepted connection.
  void closeConnection();

 private:
  std::intptr_t listener_ = -1;
  std::intptr_t connection_ = -1;
  int port_ = 0;
};

// A peer on a free port of a loopback address that answers every request
// made to it with `start`, then sends `filler` again and again (`most` bytes
// at the most; then it holds the connection open until it ends), as a broken
// or hostile host or platform would: headers or chunks without end.
class FloodingPeer {
 public:
  FloodingPeer(std::string start, std::string filler, const std::string& host = "127.0.0.1",
               size_t most = size_t{64} << 20);
  ~FloodingPeer();
  FloodingPeer(const FloodingPeer&) = delete;
  FloodingPeer& operator=(const FloodingPeer&) = delete;

  int port() const { return port_; }

 private:
  void serve(std::intptr_t connection);
  bool send(std::intptr_t connection, const std::string& bytes);
  bool ended();

  std::string start_;
  std::string filler_;
  size_t most_;
  std::intptr_t listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// A TCP connection to a port on 127.0.0.1, from another loopback address
// (127.0.0.2) when `from` is given.
class TcpClient {
 public:
  // `receiveBuffer`, when given, caps what the system takes in for this
  // client before the client reads it, so that a client that stops reading
  // soon holds up the sender.
  explicit TcpClient(int port, const std::string& from = {}, int receiveBuffer = 0);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  bool connected() const { return connected_; }
  // Writes all the bytes; false when the connection failed or broke.
  bool write(const std::string& bytes);
  // What arrives until `enough` holds for all of it, the peer closes the
  // connection or the time is up; `closed` tells whether the peer closed it.
  std::string readUntil(const std::function<bool(const std::string&)>& enough, milliseconds limit,
                        bool* closed = nullptr);
  // Everything that arrives until the peer closes the connection or the time
  // is up; `closed` tells which.
  std::string readUntilClosed(milliseconds limit, bool* closed = nullptr);
  // Whether the peer closed the connection, told without waiting.
  bool closedByPeer();

 private:
  std::intptr_t fd_ = -1;
  bool connected_ = false;
};

// Polls `condition` every few milliseconds until it holds or the time is up.
template <class Condition>
bool eventually(Condition&& condition, milliseconds limit = milliseconds(10000)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// Bytes from their values: bytes({0x52, 0x46}).
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

}  // namespace tf::test
