#include "http/connection_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "support/peers.h"

namespace tf::http {
namespace {

using std::chrono::milliseconds;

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

  std::vector<std::unique_ptr<test::TcpClient>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<test::TcpClient>(port));
    EXPECT_TRUE(idle.back()->connected());
  }
  // Three quarters of the workers are taken: idle connections start to close.
  EXPECT_TRUE(test::eventually(
      [&] {
        for (auto& connection : idle)
          if (connection->closedByPeer()) return true;
        return false;
      },
      milliseconds(10000)));
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  auto res = client.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "fresh");

  idle.clear();
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace tf::http
