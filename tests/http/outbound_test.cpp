#include "http/outbound.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "support/station.h"

namespace tf::http {
namespace {

class OutboundTest : public ::testing::Test {
 protected:
  httplib::Server peer;
  std::thread thread;
  std::string base;

  void SetUp() override {
    peer.Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("{\"q\":\"" + req.get_param_value("v") + "\"}", "application/json");
    });
    peer.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    peer.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("late", "text/plain");
    });
    peer.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3000, 'x'), "text/plain");
    });
    peer.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, req.get_header_value("Content-Type"));
    });
    int port = peer.bind_to_any_port("127.0.0.1");
    base = "http://127.0.0.1:" + std::to_string(port);
    thread = std::thread([this] { peer.listen_after_bind(); });
  }
  void TearDown() override {
    peer.stop();
    thread.join();
  }
};

TEST_F(OutboundTest, AnswersWithAnyStatus) {
  auto ok = outboundGet(base, "/ok?v=" + percentEncode("A 1/ü"), {});
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"({"q":"A 1/ü"})");
  EXPECT_EQ(outboundGet(base, "/missing", {})->status, 404);
  auto posted = outboundPost(base, "/echo", R"({"a":1})", "application/json", {});
  EXPECT_EQ(posted->body, R"({"a":1})");
}

TEST_F(OutboundTest, SilentPeersAndLongAnswersFailClearly) {
  OutboundOptions quick;
  quick.requestTimeout = std::chrono::milliseconds(300);
  auto slow = outboundGet(base, "/slow", quick);
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().message.find("GET " + base + "/slow: "), std::string::npos);

  OutboundOptions small;
  small.maxBodyBytes = 1000;
  auto huge = outboundGet(base, "/huge", small);
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().message.find("longer than 1000 bytes"), std::string::npos);

  auto closed = outboundGet("http://127.0.0.1:" + std::to_string(test::freeTcpPort()), "/x", {});
  EXPECT_FALSE(closed);
  EXPECT_FALSE(outboundGet("not an address", "/x", {}));
}

TEST(PercentEncode, PassesUnreservedOnly) {
  EXPECT_EQ(percentEncode("Az09-_.~"), "Az09-_.~");
  EXPECT_EQ(percentEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
}

}  // namespace
}  // namespace tf::http
