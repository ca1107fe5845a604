// Plain TCP connections for the benchmarks that hold or flood connections
// byte by byte, where an HTTP client would hide what is sent when: single
// connections, connections held open from one host, and fresh requests
// each on a connection of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"

namespace bench {

// A connection to `port` on 127.0.0.1 from the loopback address `from`;
// -1 when it cannot be made.
inline int connectFrom(const char* from, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &address.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends all the bytes; false when the connection broke.
inline bool sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Connections held open from `from` against a port: slow ones send the
// head of a GET of `path` and then a header line every 2 s, never ending
// it; idle ones send nothing. Either kind is opened again when the station
// closes it, so that the count stays held.
class HeldConnections {
 public:
  HeldConnections(const char* from, int port, const std::string& path, int count, bool slow)
      : from_(from),
        port_(port),
        head_("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"),
        slow_(slow) {
    for (int i = 0; i < count; ++i) fds_.push_back(open());
    thread_ = std::thread([this] { keep(); });
  }
  ~HeldConnections() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  HeldConnections(const HeldConnections&) = delete;
  HeldConnections& operator=(const HeldConnections&) = delete;

  long reopened() const { return reopened_; }

 private:
  int open() {
    int fd = connectFrom(from_, port_);
    if (fd >= 0 && slow_) sendAll(fd, head_.data(), head_.size());
    return fd;
  }
  void keep() {
    while (!stop_) {
      for (int& fd : fds_) {
        if (stop_) break;
        // Slow ones send their next line; idle ones only look whether the
        // station closed them.
        char byte;
        bool alive = fd >= 0 && (slow_ ? sendAll(fd, "X-a: b\r\n", 8)
                                       : ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0);
        if (!alive) {
          if (fd >= 0) ::close(fd);
          fd = open();
          ++reopened_;
        }
      }
      for (int i = 0; i < 20 && !stop_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  const char* from_;
  int port_;
  std::string head_;
  bool slow_;
  std::vector<int> fds_;
  std::atomic<bool> stop_ = false;
  std::atomic<long> reopened_ = 0;
  std::thread thread_;
};

// `count` GETs of `path` from `from`, each on a new connection that closes
// after its answer; the time of each in ms, in the order made. Ends the
// benchmark when one is answered with another status than `status`.
inline std::vector<double> freshRequests(const char* from, int port, const std::string& path,
                                         int count, int status = 200) {
  std::vector<double> times;
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < count; ++i) {
    auto start = Clock::now();
    int fd = connectFrom(from, port);
    if (fd < 0) continue;
    sendAll(fd, request.data(), request.size());
    char buffer[4096];
    std::string answer;
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    ::close(fd);
    check(answer.starts_with("HTTP/1.1 " + std::to_string(status)), "probe", answer);
    times.push_back(ms(Clock::now() - start));
  }
  return times;
}

}  // namespace bench
