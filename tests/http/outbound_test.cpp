#include "http/outbound.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "support/peer_stub.h"
#include "support/peers.h"
#include "support/serving.h"
#include "support/station.h"

namespace tf::http {
namespace {

class OutboundTest : public ::testing::Test {
 protected:
  httplib::Server peer;
  std::optional<test::Serving> serving;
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
    serving.emplace(peer, "127.0.0.1");
    base = "http://127.0.0.1:" + std::to_string(serving->port());
  }
  void TearDown() override { serving.reset(); }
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

std::string base(const test::FloodingPeer& peer) {
  return "http://127.0.0.1:" + std::to_string(peer.port());
}

// Whatever the peer sends is bounded as it arrives: a call ends at the
// limit, long before its time limits, with the limit named.
TEST(OutboundAnswers, PastTheLimitsAreRefusedAsTheyArrive) {
  OutboundOptions patient;
  patient.requestTimeout = std::chrono::milliseconds(20000);
  patient.maxBodyBytes = 1u << 20;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  struct Case {
    std::string name, start, filler, error;
  };
  const std::vector<Case> cases = {
      {"endless header lines", ok, "X-Line: 1\r\n",
       "answer refused: too many answer header lines: at most 100"},
      {"endless header line", ok + "X-Long: ", std::string(4096, 'a'),
       "answer refused: answer header line too long: at most 16384 bytes"},
      {"endless status line", "HTTP/1.1 200 ", std::string(4096, 'a'),
       "answer refused: status line too long: at most 1024 bytes"},
      {"endless chunk-size line", ok + "Transfer-Encoding: chunked\r\n\r\n1",
       std::string(4096, ' '),
       "answer refused: the answer's chunked framing is malformed or a line of it is too long"},
      {"endless chunks", ok + "Transfer-Encoding: chunked\r\n\r\n",
       "1000\r\n" + std::string(4096, 'x') + "\r\n", "answer longer than 1048576 bytes"},
      {"endless body", ok + "Connection: close\r\n\r\n", std::string(4096, 'x'),
       "answer longer than 1048576 bytes"},
      {"declared too long", ok + "Content-Length: 100000000000\r\n\r\n", "",
       "answer longer than 1048576 bytes"},
      {"endless interim answers", "", "HTTP/1.1 100 Continue\r\n\r\n",
       "answer refused: too many interim answers before the answer"},
  };
  for (const auto& c : cases) {
    test::FloodingPeer peer(c.start, c.filler);
    auto started = std::chrono::steady_clock::now();
    auto answer = outboundGet(base(peer), "/api/participant/getAll", patient);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_NE(answer.error().message.find(": " + c.error), std::string::npos)
        << c.name << ": " << answer.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - started, patient.requestTimeout) << c.name;
  }
  // An interim answer before the answer is passed over.
  test::FloodingPeer interim("HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nhi",
                             "");
  auto answer = outboundGet(base(interim), "/", patient);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->body, "hi");
}

TEST_F(OutboundTest, AnswersGoPieceByPieceToTheirReceiver) {
  OutboundClient client(base, {});
  std::string streamed;
  auto answer = client.send({"GET",
                             "/huge",
                             {},
                             {},
                             [&](int status, std::string_view piece) {
                               EXPECT_EQ(status, 200);
                               streamed.append(piece);
                               return true;
                             }},
                            {});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(answer->body.empty());
  EXPECT_EQ(streamed, std::string(3000, 'x'));

  // A receiver that stops the answer ends the call; the cap holds for it too.
  auto stopped =
      client.send({"GET", "/huge", {}, {}, [](int, std::string_view) { return false; }}, {});
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.error().message.find(": answer refused"), std::string::npos);
  OutboundOptions small;
  small.maxBodyBytes = 1000;
  auto capped =
      client.send({"GET", "/huge", {}, {}, [](int, std::string_view) { return true; }}, small);
  ASSERT_FALSE(capped);
  EXPECT_NE(capped.error().message.find("longer than 1000 bytes"), std::string::npos);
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

// The limits hold over TLS: a head of too many lines, and a chunked
// answer that goes on past the call's cap.
TEST_F(OutboundTlsTest, AnswersPastTheLimitsAreRefused) {
  httplib::Headers many;
  for (int i = 0; i < 150; ++i) many.emplace("X-Line-" + std::to_string(i), "1");
  peer.on("/many", test::StubReply{.status = 200, .body = "x", .headers = many});
  auto refused = outboundGet(peer.baseUrl(), "/many", trusting);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("too many answer header lines: at most 100"),
            std::string::npos)
      << refused.error().message;

  peer.on("/long", test::StubReply{.status = 200,
                                   .body = std::string(400, 'x'),
                                   .contentType = "text/plain",
                                   .delay = {},
                                   .trickle = std::chrono::milliseconds(1)});
  OutboundOptions small = trusting;
  small.maxBodyBytes = 100;
  auto capped = outboundGet(peer.baseUrl(), "/long", small);
  ASSERT_FALSE(capped);
  EXPECT_NE(capped.error().message.find("answer longer than 100 bytes"), std::string::npos)
      << capped.error().message;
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
