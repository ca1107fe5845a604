#include "http/connection_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/peers.h"

namespace tf::http {
namespace {

using std::chrono::milliseconds;

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Whether the server closed the connection (without waiting).
bool closedByServer(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte;
  return ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// With few workers, idle keep-alive connections give way to fresh ones even
// though their own time is far from up.
TEST(ConnectionServer, IdleConnectionsCloseWhenWorkersRunShort) {
  ConnectionServer server({.requestRead = milliseconds(60000),
                           .readWait = milliseconds(60000),
                           .writeWait = milliseconds(5000),
                           .keepAliveIdle = milliseconds(60000),
                           .maxWorkers = 8});
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("fresh", "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });

  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(connectTo(port));
  // Three quarters of the workers are taken: idle connections start to close.
  EXPECT_TRUE(test::eventually(
      [&] {
        for (int fd : idle)
          if (closedByServer(fd)) return true;
        return false;
      },
      milliseconds(10000)));
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  auto res = client.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "fresh");

  for (int fd : idle) ::close(fd);
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace tf::http
