/*
 * Makes outbound HTTP calls to live peers on loopback: a plain server, a raw socket that sends
 * byte by byte, and an HTTPS stub with a test certificate. Calls go through one-shot functions or
 * through a client object that is reused. An answer of whatever status is a success; a failure
 * carries a text, matched here in part, and in the outboundSend and client calls a kind as well.
 * Percent encoding and reason phrases are checked on their own.
 */
#include "http/outbound.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/peer_stub.h"
#include "support/peers.h"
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
    // The port is bound before the thread starts, so its number is known and an early connection
    // waits instead of being refused.
    int port = peer.bind_to_any_port("127.0.0.1");
    base = "http://127.0.0.1:" + std::to_string(port);
    thread = std::thread([this] { peer.listen_after_bind(); });
  }
  void TearDown() override {
    // stop ends listen_after_bind; without it the join would wait forever.
    peer.stop();
    thread.join();
  }
};

TEST_F(OutboundTest, AnswersWithAnyStatus) {
  // The value holds a blank, a slash and a non-ASCII letter; the peer decodes it and sends it
  // back, so the body shows whether it survived the trip.
  auto ok = outboundGet(base, "/ok?v=" + percentEncode("A 1/ü"), {});
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"({"q":"A 1/ü"})");
  // A 404 is still an answer, so the result holds a value and not an error.
  EXPECT_EQ(outboundGet(base, "/missing", {})->status, 404);
  auto posted = outboundPost(base, "/echo", R"({"a":1})", "application/json", {});
  EXPECT_EQ(posted->body, R"({"a":1})");
}

TEST_F(OutboundTest, SilentPeersAndLongAnswersFailClearly) {
  OutboundOptions quick;
  // The peer waits 1500 ms before it answers, well past this limit.
  quick.requestTimeout = std::chrono::milliseconds(300);
  auto slow = outboundGet(base, "/slow", quick);
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().message.find("GET " + base + "/slow: "), std::string::npos);

  OutboundOptions small;
  // The answer has 3000 bytes; going over the limit fails the call and does not hand back a
  // shortened body.
  small.maxBodyBytes = 1000;
  auto huge = outboundGet(base, "/huge", small);
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().message.find("longer than 1000 bytes"), std::string::npos);

  auto closed = outboundGet("http://127.0.0.1:" + std::to_string(test::freeTcpPort()), "/x", {});
  EXPECT_FALSE(closed);
  EXPECT_FALSE(outboundGet("not an address", "/x", {}));
}

// A peer that sends its answer's head one byte at a time, each well within
// the per-wait limit, is ended at the call's deadline.
TEST(OutboundDeadline, EndsAPeerThatTricklesTheHead) {
  test::TcpServer peer;
  OutboundOptions options;
  options.connectTimeout = std::chrono::milliseconds(2000);
  options.requestTimeout = std::chrono::milliseconds(5000);
  // Far below the other two limits. The peer is never silent for long, so only this total can end
  // the call in time.
  options.totalTimeout = std::chrono::milliseconds(300);
  // Set by the calling thread and read by the trickle loop, hence atomic.
  std::atomic<bool> done = false;
  auto call = std::async(std::launch::async, [&] {
    auto result = outboundGet("http://127.0.0.1:" + std::to_string(peer.port()), "/api", options);
    done = true;
    return result;
  });
  ASSERT_TRUE(peer.accept(std::chrono::milliseconds(5000)));
  // The header line has no end yet, so the head stays incomplete however many bytes follow.
  peer.write("HTTP/1.1 200 OK\r\nX-Trickle: ");
  // Paces the trickle: one byte each 20 ms while the call lasts, at most 10 s.
  try {
    for (int i = 0; i < 500 && !done; ++i) {
      peer.write("a");
      // The read serves as the pause: it waits up to 20 ms for a byte.
      peer.read(1, std::chrono::milliseconds(20));
    }
  } catch (const std::runtime_error&) {
    // The call gave up and closed the connection before the trickle ended.
  }
  auto result = call.get();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("not complete within 300 ms"), std::string::npos)
      << result.error().message;
}

TEST(PercentEncode, PassesUnreservedOnly) {
  EXPECT_EQ(percentEncode("Az09-_.~"), "Az09-_.~");
  // Encoding works on bytes, so the é, two bytes in UTF-8, becomes two escapes.
  EXPECT_EQ(percentEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
  // The platform's rule: only letters, digits and hyphens stay.
  EXPECT_EQ(percentEncode("A-1_.~/..", "-"), "A-1%5F%2E%7E%2F%2E%2E");
}

TEST(StatusText, StandardReasonPhrases) {
  EXPECT_EQ(statusText(404), "Not Found");
  EXPECT_EQ(statusText(500), "Internal Server Error");
  // A code without a standard phrase gives empty text, not an error.
  EXPECT_EQ(statusText(299), "");
}

// HTTPS against a server whose certificate comes from a CA made for the test.
class OutboundTlsTest : public ::testing::Test {
 protected:
  test::PeerStub peer{test::PeerStub::Scheme::kHttps};
  OutboundOptions trusting;
  void SetUp() override {
    // The stub supplies the CA file that goes with its certificate; options without it do not
    // trust this peer.
    trusting.caFile = peer.caFile();
    peer.on("/ok", test::StubReply{.status = 200, .body = "fine"});
  }
};

TEST_F(OutboundTlsTest, TrustsTheConfiguredCaAndNothingElse) {
  auto ok = outboundGet(peer.baseUrl(), "/ok?x=1", trusting);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->body, "fine");
  // The query string reaches the peer as part of the target, unchanged.
  EXPECT_EQ(peer.seen().back().target, "/ok?x=1");

  // Without the CA the certificate is not trusted.
  auto untrusted = outboundSend(peer.baseUrl(), {"GET", "/ok", {}, {}}, {});
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, OutboundFailureKind::kTransport);
  EXPECT_NE(untrusted.error().message.find("certificate not trusted"), std::string::npos);

  OutboundOptions missing;
  missing.caFile = "/nonexistent/ca.pem";
  auto unreadable = outboundSend(peer.baseUrl(), {"GET", "/ok", {}, {}}, missing);
  ASSERT_FALSE(unreadable);
  // An unreadable CA file fails the call with a different kind than an untrusted certificate, so
  // bad settings can be told from a bad peer.
  EXPECT_EQ(unreadable.error().kind, OutboundFailureKind::kAddress);
  EXPECT_NE(unreadable.error().message.find("cannot read CA file /nonexistent/ca.pem"),
            std::string::npos);
}

TEST(OutboundTls, CertificateForAnotherAddressIsRefused) {
  // The test certificate names 127.0.0.1; this server answers on 127.0.0.2.
  test::PeerStub other(test::PeerStub::Scheme::kHttps, "127.0.0.2");
  other.on("/", test::StubReply{});
  OutboundOptions options;
  // The right CA is configured, so the address mismatch is the only reason left for a refusal.
  options.caFile = other.caFile();
  auto answer = outboundSend(other.baseUrl(), {"GET", "/", {}, {}}, options);
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().message.find("certificate not trusted"), std::string::npos);
}

TEST_F(OutboundTlsTest, PostsAndStopsTricklingAnswers) {
  peer.on("/post", [](const test::SeenRequest& r) {
    return test::StubReply{.status = 201, .body = r.contentType + "|" + r.body};
  });
  // One client serves several calls, each with its own limits.
  OutboundClient client(peer.baseUrl(), trusting);
  auto posted = client.send({"POST", "/post", R"({"a":1})", "application/json"});
  ASSERT_TRUE(posted) << posted.error().message;
  EXPECT_EQ(posted->status, 201);
  EXPECT_EQ(posted->body, R"(application/json|{"a":1})");

  // The 40 bytes trickle with 50 ms pauses, too slowly for the 400 ms allowed below.
  peer.on("/drip", test::StubReply{.status = 200,
                                   .body = std::string(40, 'x'),
                                   .contentType = "text/plain",
                                   .delay = {},
                                   .trickle = std::chrono::milliseconds(50)});
  OutboundOptions bounded = trusting;
  bounded.totalTimeout = std::chrono::milliseconds(400);
  // Options given to send hold for this call only; the client keeps the ones it was built with.
  auto drip = client.send({"GET", "/drip", {}, {}}, bounded);
  ASSERT_FALSE(drip);
  // The kind differs from the untrusted certificate's: here the peer was reached and its answer
  // was cut off.
  EXPECT_EQ(drip.error().kind, OutboundFailureKind::kAnswer);
  EXPECT_NE(drip.error().message.find("not complete within 400 ms"), std::string::npos);
  // The broken-off answer must neither spoil the client nor leave its short limit behind for the
  // next call.
  auto again = client.send({"GET", "/ok", {}, {}});
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->body, "fine");
}

}  // namespace
}  // namespace tf::http
