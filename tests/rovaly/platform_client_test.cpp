// The platform client against a real HTTPS server with a certificate of a
// test CA, trusted through the client's CA file.
#include "rovaly/platform_client.h"

#include <gtest/gtest.h>

#include "support/peer_stub.h"
#include "support/station.h"

namespace tf::rovaly {
namespace {

using test::PeerStub;
using test::StubReply;

// Both servers are started afresh for each test, so their lists of seen requests begin empty. Each
// has a CA of its own, and options() trusts the platform's alone.
class PlatformClientTest : public ::testing::Test {
 protected:
  PeerStub platform{PeerStub::Scheme::kHttps};
  PeerStub notify{PeerStub::Scheme::kHttps};
  http::OutboundOptions options() {
    http::OutboundOptions o;
    o.caFile = platform.caFile();
    return o;
  }
};

TEST_F(PlatformClientTest, SendsEachEndpointItsExactRequest) {
  // The handler for "/" answers every path below it, so a wrong target shows up in the comparisons
  // further down and not as a failed call.
  platform.on("/", StubReply{.status = 200, .body = "{}"});
  // The base address ends in a slash on purpose: the targets below must still begin with a single
  // one.
  PlatformClient client(platform.baseUrl() + "/", platform.baseUrl(), options());

  ASSERT_TRUE(client.runnerInfo("77", "spring-run"));
  ASSERT_TRUE(client.statementSigns("77", "spring-run", "11010119900307001X"));
  ASSERT_TRUE(client.sendBibsQuery("77", "11010119900307001X"));
  ASSERT_TRUE(client.clockScore("77", "0945FE0A"));
  // The values go in by position and are all texts, so a swapped pair would compile. Their order
  // here is that of the query parameters: bib, gender, id_card, item, name, race_id, sent_at,
  // slug, token.
  SentBib sent{"A001",
               "M",
               "110101",
               "marathon",
               "Sam Runner",
               "77",
               "2024-05-01 08:30:05",
               "spring-run",
               "0123456789abcdef0123456789abcdef"};
  ASSERT_TRUE(client.sentBibs(sent));

  // Requests are listed in the order they arrived, so each index matches the order of the calls
  // above.
  auto seen = platform.seen();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/api/bibs/runner-info/77/spring-run");
  EXPECT_EQ(seen[1].method, "GET");  // the platform serves GET only, body and all
  EXPECT_EQ(seen[1].target, "/api/bibs/statement-signs/77/spring-run");
  EXPECT_EQ(seen[1].contentType, "application/json");
  EXPECT_EQ(seen[1].body,
            R"({"id_cards":["11010119900307001X"],"race_id":"77","slug":"spring-run"})");
  EXPECT_EQ(seen[2].target, "/api/send-bibs?marathon_id=77&mode=query&&idcard=11010119900307001X");
  EXPECT_EQ(seen[3].target, "/api/clockscore/77?epc=0945FE0A");
  EXPECT_EQ(seen[4].target,
            "/api/sent-bibs?bib=A001&gender=M&id_card=110101&item=marathon&name=Sam%20Runner"
            "&race_id=77&sent_at=2024-05-01%2008%3A30%3A05&slug=spring-run"
            "&token=0123456789abcdef0123456789abcdef");
  // The address built for showing or logging must equal the one really requested, escapes
  // included.
  EXPECT_EQ(client.sentBibsUrl(sent), platform.baseUrl() + seen[4].target);
}

TEST_F(PlatformClientTest, NotificationGoesToItsOwnAddress) {
  notify.on("/", StubReply{.status = 200, .body = R"({"msg":"ok"})"});
  http::OutboundOptions o = options();
  PlatformClient wrongCa(platform.baseUrl(), notify.baseUrl(), o);
  // The notification server has a certificate of another CA: refused.
  auto refused = wrongCa.sentBibs({});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("certificate not trusted"), std::string::npos);

  // The new CA file takes effect through a new client, which is built after the change.
  o.caFile = notify.caFile();
  PlatformClient client(platform.baseUrl(), notify.baseUrl(), o);
  auto answer = client.sentBibs({});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->body, R"({"msg":"ok"})");
  // The refused attempt broke off in the TLS handshake and never became a request, so only the
  // second call is counted.
  EXPECT_EQ(notify.seen().size(), 1u);
  EXPECT_TRUE(platform.seen().empty());
}

// Dots and slashes inside a value are escaped, so "../.." stays one path segment, %2E%2E%2F%2E%2E,
// and cannot climb to another endpoint. In the query, & and = are escaped too, and 中 is sent as
// its three UTF-8 bytes.
TEST_F(PlatformClientTest, ValuesCannotChangeThePath) {
  platform.on("/", StubReply{.status = 200, .body = "{}"});
  PlatformClient client(platform.baseUrl(), platform.baseUrl(), options());
  ASSERT_TRUE(client.runnerInfo("../..", "a b/c?d#e"));
  ASSERT_TRUE(client.clockScore("7/../../x", "E&P=C 中"));
  auto seen = platform.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/bibs/runner-info/%2E%2E%2F%2E%2E/a%20b%2Fc%3Fd%23e");
  EXPECT_EQ(seen[1].target, "/api/clockscore/7%2F%2E%2E%2F%2E%2E%2Fx?epc=E%26P%3DC%20%E4%B8%AD");
}

TEST_F(PlatformClientTest, SilentHugeAndMissingPlatformsFailWithinLimits) {
  http::OutboundOptions o = options();
  // The stub waits 1500 ms before it answers, five times this limit, so the slow call has to end
  // as a transport failure.
  o.requestTimeout = std::chrono::milliseconds(300);
  PlatformClient client(platform.baseUrl(), platform.baseUrl(), o);

  platform.on("/api/clockscore/", StubReply{.status = 200,
                                            .body = "{}",
                                            .contentType = "application/json",
                                            .delay = std::chrono::milliseconds(1500)});
  auto slow = client.clockScore("1", "E");
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, http::OutboundFailureKind::kTransport);

  // Small answers are capped; the runner list is not.
  std::string big = R"({"x":")" + std::string(2u << 20, 'a') + R"("})";
  // The body is 2 MiB of text plus 8 bytes of JSON around it. The same body is refused as a bib
  // query answer and accepted whole as a runner list, since a large race has a long list.
  platform.on("/api/send-bibs", StubReply{.status = 200, .body = big});
  platform.on("/api/bibs/runner-info/", StubReply{.status = 200, .body = big});
  auto huge = client.sendBibsQuery("1", "X");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().kind, http::OutboundFailureKind::kAnswer);
  auto list = client.runnerInfo("1", "s");
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(list->body.size(), big.size());

  // The port was free a moment ago and nothing listens on it, so the connection fails. The
  // notification address may stay empty because this client sends no notification.
  PlatformClient nowhere("https://127.0.0.1:" + std::to_string(test::freeTcpPort()), "", o);
  EXPECT_FALSE(nowhere.runnerInfo("1", "s"));
  // An address of another scheme does not stop the construction; the failure comes with the first
  // call, under a kind of its own.
  PlatformClient badAddress("ftp://example", "", o);
  auto bad = badAddress.statementSigns("1", "s", "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, http::OutboundFailureKind::kAddress);
}

}  // namespace
}  // namespace tf::rovaly
