// Two minimal HTTP servers that bench/api_latency.sh sets beside the station
// to tell the station's own costs from the machine's: each answers every
// request with {"message":COUNTER} and the station's content type, and
// knows nothing else (no limits, no parser beyond the end of the head).
//   minimal_server threads PORT   a blocking thread per connection, as the
//                                 station's connection server runs them
//   minimal_server locked PORT    a thread per connection that forms each
//                                 answer under one lock of the process, as
//                                 the station does under its request lock
//   minimal_server loop PORT      one thread over every connection (epoll),
//                                 as Node.js runs them
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

std::atomic<long> counter{0};
// Taken for every answer in the "locked" form.
std::mutex answerLock;
bool locked = false;

// Answers every whole head in `in`, keeping a partial one; false when the
// peer is gone.
bool answerHeads(int fd, std::string& in) {
  size_t end;
  while ((end = in.find("\r\n\r\n")) != std::string::npos) {
    in.erase(0, end + 4);
    std::unique_lock<std::mutex> hold;
    if (locked) hold = std::unique_lock(answerLock);
    std::string body = "{\"message\":" + std::to_string(++counter) + "}";
    std::string out =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    if (hold) hold.unlock();
    if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
      return false;
  }
  return true;
}

void serveConnection(int fd) {
  std::string in;
  char block[4096];
  for (ssize_t n; (n = ::recv(fd, block, sizeof block, 0)) > 0;) {
    in.append(block, static_cast<size_t>(n));
    if (!answerHeads(fd, in)) break;
  }
  ::close(fd);
}

void serveLoop(int listener) {
  int ep = ::epoll_create1(0);
  epoll_event ev{EPOLLIN, {.fd = listener}};
  ::epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
  std::unordered_map<int, std::string> pending;
  epoll_event ready[64];
  char block[4096];
  for (;;) {
    int count = ::epoll_wait(ep, ready, 64, -1);
    for (int i = 0; i < count; ++i) {
      int fd = ready[i].data.fd;
      if (fd == listener) {
        int c = ::accept(listener, nullptr, nullptr);
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        epoll_event add{EPOLLIN, {.fd = c}};
        ::epoll_ctl(ep, EPOLL_CTL_ADD, c, &add);
        continue;
      }
      ssize_t n = ::recv(fd, block, sizeof block, 0);
      std::string& in = pending[fd];
      if (n > 0) in.append(block, static_cast<size_t>(n));
      if (n <= 0 || !answerHeads(fd, in)) {
        ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
        pending.erase(fd);
        ::close(fd);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string form = argc == 3 ? argv[1] : "";
  if (form != "threads" && form != "locked" && form != "loop") {
    std::fprintf(stderr, "usage: minimal_server threads|locked|loop PORT\n");
    return 2;
  }
  locked = form == "locked";
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 512) != 0) {
    std::perror("minimal_server");
    return 1;
  }
  if (form == "loop") serveLoop(listener);
  for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0;) {
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread(serveConnection, fd).detach();
  }
  return 1;
}
