#include "http/connection_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "support/peers.h"
#include "support/serving.h"
#include "support/station.h"

namespace tf::http {
namespace {

using std::chrono::milliseconds;

// A ConnectionServer on a free loopback port that answers GET / with
// "fresh" and POST / with the length of the body it read, and serves at most
// `requestsPerConnection` requests on a connection. Its answers leave at
// once, as the station's do (no delay for the peer's acknowledgement).
class TestServer {
 public:
  explicit TestServer(ConnectionLimits limits,
                      size_t requestsPerConnection = CPPHTTPLIB_KEEPALIVE_MAX_COUNT)
      : server_(limits) {
    server_.set_keep_alive_max_count(requestsPerConnection);
    server_.set_tcp_nodelay(true);
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("fresh", "text/plain");
    });
    server_.Post("/", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.body.size()), "text/plain");
    });
    serving_.emplace(server_, "127.0.0.1");
  }
  int port() const { return serving_->port(); }

  // GET / on a new connection from `from`; the body, or "" when none came.
  std::string fresh(const std::string& from = {}) const {
    test::TcpClient client(port(), from);
    client.write("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string answer = client.readUntilClosed(milliseconds(20000));
    auto body = answer.find("\r\n\r\n");
    return body == std::string::npos ? "" : answer.substr(body + 4);
  }

 private:
  ConnectionServer server_;
  std::optional<test::Serving> serving_;
};

ConnectionLimits patientLimits() {
  ConnectionLimits limits;
  limits.requestRead = milliseconds(60000);
  limits.readWait = milliseconds(60000);
  limits.keepAliveIdle = milliseconds(60000);
  return limits;
}

// With few workers, idle keep-alive connections give way to fresh ones even
// though their own time is far from up.
TEST(ConnectionServer, IdleConnectionsCloseWhenWorkersRunShort) {
  ConnectionLimits limits = patientLimits();
  limits.maxWorkers = 8;
  TestServer server(limits);

  std::vector<std::unique_ptr<test::TcpClient>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<test::TcpClient>(server.port()));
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
  EXPECT_EQ(server.fresh(), "fresh");
}

// Peers in the middle of a request, sending its head or its body slowly,
// give way to fresh requests too once the workers run short.
TEST(ConnectionServer, SlowSendersCloseWhenWorkersRunShort) {
  ConnectionLimits limits = patientLimits();
  limits.maxWorkers = 8;
  TestServer server(limits);

  std::vector<std::unique_ptr<test::TcpClient>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<test::TcpClient>(server.port(), test::kLanHost));
    if (i % 2 == 0)
      slow.back()->write("GET / HTTP/1.1\r\nHost: x\r\nX-Slow: 1\r\n");
    else
      slow.back()->write("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n0123456789");
  }
  EXPECT_EQ(server.fresh(), "fresh");
  // They close (a slow body after a 400) until the workers no longer run
  // short.
  size_t closed = 0;
  EXPECT_TRUE(test::eventually([&] {
    for (auto& connection : slow) {
      bool gone = false;
      if (connection) connection->readUntilClosed(milliseconds(10), &gone);
      if (gone) {
        connection.reset();
        ++closed;
      }
    }
    return closed >= 3;
  }));
  EXPECT_EQ(server.fresh(test::kLanHost), "fresh");
}

std::string envelope(const std::string& err) {
  return R"({"Err":")" + err + R"(","Result":false})";
}

// Heads that would make the parser hold without end what the peer sends,
// and heads whose framing could be read two ways: answered in the envelope,
// and the connection closes.
TEST(ConnectionServer, HeadsPastTheLimitsAreRefused) {
  TestServer server(patientLimits());
  const std::string start = "GET / HTTP/1.1\r\nHost: x\r\n";
  std::string manyLines = start;
  for (int i = 0; i < 200; ++i) manyLines += "X-Line: " + std::to_string(i) + "\r\n";
  std::string largeHead = start;
  for (int i = 0; i < 20; ++i) largeHead += "X-Big: " + std::string(2000, 'b') + "\r\n";

  struct Case {
    std::string name, sent;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"endless header line", start + "X-Long: " + std::string(64 << 10, 'a'), 431,
       "request header line too long: at most 8192 bytes"},
      {"endless header lines", manyLines, 431, "too many request header lines: at most 100"},
      {"head too large", largeHead + "\r\n", 431, "request head too large: at most 32768 bytes"},
      {"long request line", "GET /" + std::string(9000, 'p') + " HTTP/1.1\r\n\r\n", 414,
       "request line too long: at most 8192 bytes"},
      {"endless request line", "GET /" + std::string(64 << 10, 'p'), 414,
       "request line too long: at most 8192 bytes"},
      {"length and chunks",
       "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
       "bad request: both Content-Length and Transfer-Encoding given"},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400,
       "bad request: Content-Length is no single number"},
      {"other coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501,
       "transfer coding not supported: only chunked is taken"},
      {"bare line feeds", "GET / HTTP/1.1\nHost: x\n\n", 400,
       "bad request: a line of the request head does not end with CR LF"},
      {"folded line", start + "X-A: 1\r\n  folded\r\n\r\n", 400,
       "bad request: folded header lines are not taken"},
      {"blank before colon", "POST / HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n", 400,
       "bad request: white space before a header field's colon"},
  };
  for (const auto& c : cases) {
    test::TcpClient client(server.port(), test::kLanHost);
    client.write(c.sent);
    bool closed = false;
    std::string answer = client.readUntilClosed(milliseconds(20000), &closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "))
        << c.name << ": " << answer.substr(0, 100);
    EXPECT_TRUE(answer.ends_with(envelope(c.err))) << c.name << ": " << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
    EXPECT_TRUE(closed) << c.name;
  }
  EXPECT_EQ(server.fresh(test::kLanHost), "fresh");
}

// The lines of a chunked body are bounded as they arrive; its data is not.
TEST(ConnectionServer, ChunkLinesPastTheLimitEndTheRequest) {
  TestServer server(patientLimits());
  const std::string head = "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (const std::string& body :
       {"1;ext=" + std::string(64 << 10, 'e'), "3\r\nabc" + std::string(64 << 10, ' '),
        "0\r\nX-Trailer: " + std::string(64 << 10, 't'), std::string(40, 'f') + "\r\n",
        std::string("0x10\r\n")}) {
    test::TcpClient client(server.port());
    client.write(head + body);
    bool closed = false;
    std::string answer = client.readUntilClosed(milliseconds(20000), &closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << body.substr(0, 20) << ": " << answer;
    EXPECT_TRUE(closed);
  }
  test::TcpClient client(server.port());
  const std::string data(100000, 'd');
  char size[16];
  std::snprintf(size, sizeof size, "%zx", data.size());
  client.write(head + size + ";name=value\r\n" + data + "\r\n4\r\nmore\r\n0\r\n\r\n");
  std::string answer = client.readUntil(
      [](const std::string& text) { return text.ends_with("100004"); }, milliseconds(20000));
  EXPECT_TRUE(answer.ends_with("\r\n\r\n100004")) << answer;
}

TEST(ConnectionServer, AHostHoldsALimitedNumberOfConnections) {
  ConnectionLimits limits = patientLimits();
  limits.connectionsPerHost = 3;
  TestServer server(limits);
  // Three kept-alive connections, each known to the server by its answer.
  std::vector<std::unique_ptr<test::TcpClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<test::TcpClient>(server.port(), test::kLanHost));
    held.back()->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(held.back()
                    ->readUntil([](const std::string& t) { return t.ends_with("fresh"); },
                                milliseconds(20000))
                    .ends_with("fresh"));
  }
  test::TcpClient fourth(server.port(), test::kLanHost);
  bool closed = false;
  std::string answer = fourth.readUntilClosed(milliseconds(20000), &closed);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 ")) << answer;
  EXPECT_TRUE(answer.ends_with(envelope("too many connections from this host: try again")));
  EXPECT_TRUE(closed);

  // Other hosts and this PC are not held up; a host that closes one may
  // open another.
  EXPECT_EQ(server.fresh("127.0.0.3"), "fresh");
  EXPECT_EQ(server.fresh(), "fresh");
  held.pop_back();
  EXPECT_TRUE(test::eventually([&] { return server.fresh(test::kLanHost) == "fresh"; }));
}

// A client that sends its requests as fast as the answers come is served
// on one connection to the end, whether it waits for each answer or sends
// two at once, and the connection still closes once the client goes quiet.
TEST(ConnectionServer, BackToBackRequestsAreServedAndAQuietConnectionCloses) {
  struct Case {
    const char* name;
    int perWrite;
  } cases[] = {{"one request at a time", 1}, {"two requests per write", 2}};
  ConnectionLimits limits;
  limits.keepAliveIdle = milliseconds(300);
  TestServer server(limits, 1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TcpClient client(server.port());
    std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    std::string requests;
    for (int i = 0; i < c.perWrite; ++i) requests += request;
    for (int round = 0; round < 300; ++round) {
      ASSERT_TRUE(client.write(requests)) << round;
      std::string answers = client.readUntil(
          [&](const std::string& text) {
            size_t found = 0;
            for (size_t at = 0; (at = text.find("fresh", at)) != std::string::npos; ++at) ++found;
            return found == static_cast<size_t>(c.perWrite);
          },
          milliseconds(20000));
      ASSERT_TRUE(answers.starts_with("HTTP/1.1 200 ") && answers.ends_with("fresh"))
          << round << ": " << answers;
    }
    bool closed = false;
    EXPECT_EQ(client.readUntilClosed(milliseconds(20000), &closed), "");
    EXPECT_TRUE(closed);
  }
}

}  // namespace
}  // namespace tf::http
