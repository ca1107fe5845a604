// The stations' TLS with a pre-shared key, against real peers on loopback: a
// connection server serving TLS, the outbound client, a relay that records
// and replays what passes, an HTTPS server with a certificate, and raw TCP.
#include "http/tls_psk.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "http/connection_server.h"
#include "http/outbound.h"
#include "support/peer_stub.h"
#include "support/peers.h"
#include "support/relay.h"
#include "support/serving.h"

namespace tf::http {
namespace {

using std::chrono::milliseconds;

const std::string kEventKey = "0123456789abcdef";

// A handshake gets two seconds; an idle connection `keepAliveIdle`.
ConnectionLimits limits(milliseconds keepAliveIdle) {
  ConnectionLimits l;
  l.requestRead = milliseconds(10000);
  l.readWait = milliseconds(2000);
  l.keepAliveIdle = keepAliveIdle;
  l.maxWorkers = 16;
  return l;
}

// A TLS server that takes the key of kEventKey and answers what it was sent.
class TlsServerTest : public ::testing::Test {
 protected:
  ConnectionServer server{limits(milliseconds(5000))};
  std::optional<test::Serving> serving;
  int port = 0;
  std::atomic<int> handled{0};

  // The key the server holds; tests switch it as a new key would.
  std::mutex keyMutex;
  std::string heldKey = kEventKey;

  void SetUp() override {
    auto context = TlsServerContext::make([this](std::string_view identity) {
      std::lock_guard lock(keyMutex);
      const PresharedKey own = presharedKeyFor(heldKey);
      return identity == own.identity ? std::optional<std::string>(own.secret) : std::nullopt;
    });
    ASSERT_TRUE(context) << context.error().message;
    server.serveTls(*context);
    server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      ++handled;
      res.set_content(std::string(connectionKeyRevoked() ? "revoked " : "seen ") + req.body +
                          " from port " + std::to_string(req.remote_port),
                      "text/plain");
    });
    server.Get("/long", [this](const httplib::Request&, httplib::Response& res) {
      ++handled;
      // An answer without a length, ended by closing the connection.
      res.set_header("Connection", "close");
      res.set_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 300000) {
          sink.done();
          return true;
        }
        std::string part(10000, 'x');
        return sink.write(part.data(), part.size());
      });
    });
    serving.emplace(server, "127.0.0.1");
    port = serving->port();
  }
  void TearDown() override { serving.reset(); }

  OutboundOptions options(std::string_view eventKey, bool keepAlive = false) const {
    OutboundOptions o;
    o.connectTimeout = milliseconds(3000);
    o.requestTimeout = milliseconds(5000);
    o.totalTimeout = milliseconds(10000);
    o.keepAlive = keepAlive;
    o.presharedKey = presharedKeyFor(eventKey);
    return o;
  }
  std::string base(int to = 0) const {
    return "https://127.0.0.1:" + std::to_string(to ? to : port);
  }
};

TEST_F(TlsServerTest, OnlyAHolderOfTheKeyIsAnswered) {
  OutboundClient paired(base(), options(kEventKey));
  auto answer = paired.send({"POST", "/echo", "bib A001", "text/plain", nullptr});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(answer->body.starts_with("seen bib A001")) << answer->body;

  OutboundClient stranger(base(), options("another key 1234"));
  auto refused = stranger.send({"POST", "/echo", "bib A002", "text/plain", nullptr});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, OutboundFailureKind::kRefused) << refused.error().message;

  // Plain HTTP on the TLS port gets no answer at all.
  auto plain = outboundSend("http://127.0.0.1:" + std::to_string(port),
                            {"POST", "/echo", "bib A003", "text/plain", nullptr}, {});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind, OutboundFailureKind::kTransport) << plain.error().message;
  EXPECT_EQ(handled, 1);

  // A long answer without a length arrives whole.
  auto longAnswer = paired.send({"GET", "/long", {}, {}, nullptr});
  ASSERT_TRUE(longAnswer) << longAnswer.error().message;
  EXPECT_EQ(longAnswer->body.size(), 300000u);
}

TEST_F(TlsServerTest, KeptAliveConnectionCarriesTheNextCallAndReopensWhenClosed) {
  OutboundClient client(base(), options(kEventKey, true));
  auto first = client.send({"POST", "/echo", "1", "text/plain", nullptr});
  auto second = client.send({"POST", "/echo", "2", "text/plain", nullptr});
  ASSERT_TRUE(first && second);
  auto portOf = [](const std::string& body) { return body.substr(body.rfind(' ') + 1); };
  EXPECT_EQ(portOf(first->body), portOf(second->body));

  // The server closes idle connections quietly: the call after that opens
  // a new one instead of failing on the closed one.
  ConnectionServer quick{limits(milliseconds(50))};
  const PresharedKey own = presharedKeyFor(kEventKey);
  quick.serveTls(*TlsServerContext::make([own](std::string_view) { return own.secret; }));
  quick.Get("/", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.remote_port), "text/plain");
  });
  test::Serving quickServing(quick, "127.0.0.1");
  OutboundClient kept(base(quickServing.port()), options(kEventKey, true));
  auto one = kept.send({"GET", "/", {}, {}, nullptr});
  ASSERT_TRUE(one) << one.error().message;
  int failures = 0;
  EXPECT_TRUE(test::eventually(
      [&] {
        std::this_thread::sleep_for(milliseconds(20));
        auto again = kept.send({"GET", "/", {}, {}, nullptr});
        if (!again) ++failures;
        return again && again->body != one->body;
      },
      milliseconds(10000)));
  EXPECT_EQ(failures, 0);
}

// A connection kept from before a new key learns that its key is gone at its
// next request; a new connection with the old key is refused outright.
TEST_F(TlsServerTest, AConnectionKeptFromAnOldKeyIsToldSo) {
  OutboundClient kept(base(), options(kEventKey, true));
  auto before = kept.send({"POST", "/echo", "1", "text/plain", nullptr});
  ASSERT_TRUE(before) << before.error().message;
  EXPECT_TRUE(before->body.starts_with("seen 1")) << before->body;
  {
    std::lock_guard lock(keyMutex);
    heldKey = "a new key 123456";
  }
  auto after = kept.send({"POST", "/echo", "2", "text/plain", nullptr});
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_TRUE(after->body.starts_with("revoked 2")) << after->body;
  OutboundClient fresh(base(), options(kEventKey));
  auto refused = fresh.send({"POST", "/echo", "3", "text/plain", nullptr});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, OutboundFailureKind::kRefused);
  OutboundClient renewed(base(), options("a new key 123456"));
  auto taken = renewed.send({"POST", "/echo", "4", "text/plain", nullptr});
  ASSERT_TRUE(taken) << taken.error().message;
  EXPECT_TRUE(taken->body.starts_with("seen 4")) << taken->body;
}

TEST_F(TlsServerTest, ARecordedConnectionReplayedLaterChangesNothing) {
  test::TrafficRelay relay(port);
  {
    OutboundClient client(base(relay.port()), options(kEventKey));
    auto answer = client.send({"POST", "/echo", "the secret bib Z999", "text/plain", nullptr});
    ASSERT_TRUE(answer) << answer.error().message;
  }
  ASSERT_EQ(handled, 1);
  ASSERT_TRUE(test::eventually([&] { return !relay.connections().empty(); }));
  const auto recorded = relay.connections().front();
  EXPECT_EQ(relay.allBytes().find("Z999"), std::string::npos);
  EXPECT_EQ(relay.allBytes().find("seen"), std::string::npos);

  std::string answer = relay.replay(recorded.fromClient, milliseconds(5000));
  EXPECT_EQ(answer.find("HTTP/1.1"), std::string::npos);
  EXPECT_EQ(handled, 1);
}

TEST_F(TlsServerTest, AServerThatShowsACertificateIsRefused) {
  test::PeerStub https(test::PeerStub::Scheme::kHttps);
  https.on("/", test::StubReply{200, "{}"});
  OutboundClient client(https.baseUrl(), options(kEventKey));
  auto answer = client.send({"GET", "/", {}, {}, nullptr});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, OutboundFailureKind::kRefused) << answer.error().message;
  EXPECT_TRUE(https.seen().empty());
}

TEST_F(TlsServerTest, AHandshakeLeftUnfinishedClosesAtItsLimit) {
  test::TcpClient silent(port);
  ASSERT_TRUE(silent.connected());
  ASSERT_TRUE(silent.write(std::string("\x16\x03\x01\x02\x00\x01", 6)));
  bool closed = false;
  silent.readUntilClosed(milliseconds(20000), &closed);
  EXPECT_TRUE(closed);
}

// A paired client that completes its handshake over a raw connection,
// sealing and opening the records in memory, so that a test decides which
// of their bytes reach the server.
class RawTlsClient {
 public:
  explicit RawTlsClient(int port) : tcp_(port), key_(presharedKeyFor(kEventKey)) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_ || !usePresharedKey(ctx_, &key_)) return;
    ssl_ = SSL_new(ctx_);
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_connect_state(ssl_);
  }
  ~RawTlsClient() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
  }
  RawTlsClient(const RawTlsClient&) = delete;
  RawTlsClient& operator=(const RawTlsClient&) = delete;

  test::TcpClient& tcp() { return tcp_; }

  bool handshake() {
    if (!ssl_ || !tcp_.connected()) return false;
    for (int round = 0; round < 10; ++round) {
      const int done = SSL_do_handshake(ssl_);
      if (!tcp_.write(sealed())) return false;
      if (done == 1) return true;
      if (SSL_get_error(ssl_, done) != SSL_ERROR_WANT_READ) return false;
      std::string got =
          tcp_.readUntil([](const std::string& s) { return !s.empty(); }, milliseconds(5000));
      if (got.empty()) return false;
      BIO_write(in_, got.data(), static_cast<int>(got.size()));
    }
    return false;
  }
  // The records that carry `text`, as they would go out.
  std::string seal(const std::string& text) {
    SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
    return sealed();
  }

 private:
  std::string sealed() {
    std::string bytes(static_cast<size_t>(BIO_ctrl_pending(out_)), '\0');
    if (!bytes.empty()) BIO_read(out_, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
  }

  test::TcpClient tcp_;
  PresharedKey key_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;
  BIO* out_ = nullptr;
};

// A paired client that goes silent halfway through a record (gone from the
// Wi-Fi) is closed at the wait's limit like any silent client, and its
// worker does not go on looking at the half record meanwhile.
TEST_F(TlsServerTest, AClientSilentInTheMiddleOfARecordClosesAtItsLimit) {
  RawTlsClient client(port);
  ASSERT_TRUE(client.handshake());
  const std::string record =
      client.seal("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\n1");
  ASSERT_GT(record.size(), 20u);
  ASSERT_TRUE(client.tcp().write(record.substr(0, record.size() / 2)));
  bool closed = false;
  client.tcp().readUntilClosed(milliseconds(20000), &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(handled, 0);
}

TEST(PresharedKeys, NameTheKeyWithoutShowingIt) {
  auto one = presharedKeyFor(kEventKey);
  EXPECT_EQ(one.identity, presharedKeyFor(kEventKey).identity);
  EXPECT_EQ(one.secret, presharedKeyFor(kEventKey).secret);
  EXPECT_NE(one.identity, presharedKeyFor("0123456789abcdeF").identity);
  EXPECT_EQ(one.identity.size(), 20u);
  EXPECT_EQ(one.secret.size(), 32u);
  EXPECT_EQ(one.identity.find(kEventKey), std::string::npos);
  EXPECT_EQ(one.secret.find(kEventKey), std::string::npos);
  EXPECT_EQ(keyFingerprint(kEventKey).size(), 9u);
  EXPECT_EQ(keyFingerprint(kEventKey)[4], '-');
}

}  // namespace
}  // namespace tf::http
