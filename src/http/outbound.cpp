#include "http/outbound.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "http/answer_stream.h"
#include "http/openssl_error.h"
#include "http/tls_channel.h"
#include "util/strings.h"

namespace tf::http {

namespace {

using Clock = std::chrono::steady_clock;

// The client takes its timeouts in two parts: 1500 ms becomes 1 s and 500000 microseconds.
std::pair<time_t, time_t> secondsAndMicros(std::chrono::milliseconds ms) {
  return {ms.count() / 1000, (ms.count() % 1000) * 1000};
}

// A certificate store holding the extra CA file. The client adds the
// system's certificates to the same store when it first connects, so the
// file is trusted beside them, not instead of them.
std::expected<X509_STORE*, std::string> storeWithCaFile(const std::string& caFile) {
  // The caller owns the store that is returned; on failure it is freed here.
  X509_STORE* store = X509_STORE_new();
  if (!store) return std::unexpected("out of memory");
  if (X509_STORE_load_file(store, caFile.c_str()) != 1) {
    X509_STORE_free(store);
    return std::unexpected("cannot read CA file " + caFile + ": " + opensslErrorText());
  }
  return store;
}

OutboundFailure failure(OutboundFailureKind kind, std::string message) {
  return OutboundFailure{kind, std::move(message)};
}

// Ends a call that is still running at its deadline, wherever it waits
// (connecting, sending, the answer's head or body), by shutting the client's
// socket from another thread. Repeats until the call returns, in case the
// socket did not exist yet at the first try.
class CallWatchdog {
 public:
  CallWatchdog(httplib::ClientImpl& client, Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return;
    thread_ = std::thread([this, &client, deadline] {
      std::unique_lock lock(mutex_);
      if (cond_.wait_until(lock, deadline, [this] { return done_; })) return;
      fired_ = true;
      do client.stop();
      while (!cond_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; }));
    });
  }
  ~CallWatchdog() { finish(); }
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  // Stops watching; whether the deadline had ended the call.
  bool finish() {
    // After the first join the thread is no longer joinable, so the destructor's second call does
    // nothing more.
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the change cannot slip in between the thread's check of done_
        // and its wait, where the notification would be lost.
        done_ = true;
      }
      cond_.notify_one();
      // Once joined, the thread can no longer call stop(), so a late stop cannot hit the next call
      // on the same client.
      thread_.join();
    }
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// The parts of a base address: "http://HOST[:PORT]" or "https://...", the
// host a name, an IPv4 address or an IPv6 one in brackets.
struct BaseAddress {
  bool https = false;
  std::string host;
  int port = 0;
};

std::optional<BaseAddress> parseBase(std::string_view url) {
  BaseAddress base;
  if (url.starts_with("https://")) {
    base.https = true;
    url.remove_prefix(8);
  } else if (url.starts_with("http://")) {
    url.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  base.port = base.https ? 443 : 80;
  if (url.starts_with('[')) {
    size_t close = url.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    base.host = url.substr(1, close - 1);
    url.remove_prefix(close + 1);
  } else {
    size_t colon = url.find(':');
    base.host = url.substr(0, colon);
    url.remove_prefix(colon == std::string_view::npos ? url.size() : colon);
  }
  if (base.host.empty() || base.host.find_first_of("/?#@ ") != std::string::npos)
    return std::nullopt;
  if (url.starts_with(':')) {
    auto port = parseUint64(url.substr(1));
    if (!port || *port == 0 || *port > 65535) return std::nullopt;
    base.port = static_cast<int>(*port);
  } else if (!url.empty()) {
    return std::nullopt;
  }
  return base;
}

std::chrono::milliseconds millisecondsOf(time_t seconds, time_t micros) {
  return std::chrono::milliseconds(seconds * 1000 + micros / 1000);
}

// A cpp-httplib client (plain or TLS) whose connections read each answer
// through an AnswerStream, and that tells why an answer was refused while
// it arrived.
template <class Base>
class BoundedClient final : public Base {
 public:
  BoundedClient(const std::string& host, int port, std::optional<HeadRefusal>& refusal)
      : Base(host, port), refusal_(refusal) {}

 private:
  bool process_socket(const typename Base::Socket& socket,
                      std::function<bool(httplib::Stream&)> callback) override {
    AnswerLimits limits;
    limits.readWait = millisecondsOf(this->read_timeout_sec_, this->read_timeout_usec_);
    limits.writeWait = millisecondsOf(this->write_timeout_sec_, this->write_timeout_usec_);
    if constexpr (std::is_same_v<Base, httplib::SSLClient>) {
      TlsChannel channel(socket.ssl, socket.sock);
      return run(channel, limits, callback);
    } else {
      SocketChannel channel(socket.sock);
      return run(channel, limits, callback);
    }
  }
  bool run(ByteChannel& channel, const AnswerLimits& limits,
           const std::function<bool(httplib::Stream&)>& callback) {
    AnswerStream stream(channel, limits);
    bool ok = callback(stream);
    refusal_ = stream.refusal();
    return ok;
  }

  std::optional<HeadRefusal>& refusal_;
};

}  // namespace

struct OutboundClient::Setup {
  std::mutex mutex;
  std::unique_ptr<httplib::ClientImpl> client;
  std::optional<OutboundFailure> failure;  // why no call can be made, if so
  std::optional<HeadRefusal> refusal;      // why the last answer was refused as it arrived
  PresharedKey key;                        // the TLS settings point here
};

OutboundClient::OutboundClient(std::string baseUrl, OutboundOptions options)
    : baseUrl_(std::move(baseUrl)),
      options_(std::move(options)),
      setup_(std::make_unique<Setup>()) {
  auto base = parseBase(baseUrl_);
  if (!base) {
    setup_->failure = failure(OutboundFailureKind::kAddress, "invalid address " + baseUrl_);
    return;
  }
  if (options_.presharedKey && !base->https) {
    setup_->failure =
        failure(OutboundFailureKind::kAddress, "a pre-shared key needs an https address");
    return;
  }
  std::unique_ptr<httplib::ClientImpl> client;
  if (base->https && options_.presharedKey) {
    auto tls = std::make_unique<BoundedClient<httplib::SSLClient>>(base->host, base->port,
                                                                   setup_->refusal);
    // The key alone authenticates the peer: it has no certificate.
    tls->enable_server_certificate_verification(false);
    setup_->key = *options_.presharedKey;
    if (auto used = usePresharedKey(tls->ssl_context(), &setup_->key); !used) {
      setup_->failure = failure(OutboundFailureKind::kAddress, used.error().message);
      return;
    }
    client = std::move(tls);
  } else if (base->https) {
    auto tls = std::make_unique<BoundedClient<httplib::SSLClient>>(base->host, base->port,
                                                                   setup_->refusal);
    tls->enable_server_certificate_verification(true);
    if (!options_.caFile.empty()) {
      auto store = storeWithCaFile(options_.caFile);
      if (!store) {
        setup_->failure = failure(OutboundFailureKind::kAddress, store.error());
        return;
      }
      // The TLS client's own setter: the store goes into its context, which
      // owns it from here.
      static_cast<httplib::SSLClient&>(*tls).set_ca_cert_store(*store);
    }
    client = std::move(tls);
  } else {
    client = std::make_unique<BoundedClient<httplib::ClientImpl>>(base->host, base->port,
                                                                  setup_->refusal);
  }
  client->set_url_encode(false);
  client->set_keep_alive(options_.keepAlive);
  client->set_follow_location(false);
  setup_->client = std::move(client);
}

OutboundClient::~OutboundClient() = default;

std::expected<OutboundAnswer, OutboundFailure> OutboundClient::send(
    const OutboundRequest& request, const OutboundOptions& limits) const {
  const std::string where = request.method + " " + baseUrl_ + request.pathAndQuery;
  std::lock_guard lock(setup_->mutex);
  if (setup_->failure)
    return std::unexpected(failure(setup_->failure->kind, where + ": " + setup_->failure->message));
  httplib::ClientImpl& client = *setup_->client;
  auto [cs, cu] = secondsAndMicros(limits.connectTimeout);
  auto [rs, ru] = secondsAndMicros(limits.requestTimeout);
  client.set_connection_timeout(cs, cu);
  client.set_read_timeout(rs, ru);
  client.set_write_timeout(rs, ru);
  setup_->refusal.reset();

  const auto deadline = limits.totalTimeout.count() > 0 ? Clock::now() + limits.totalTimeout
                                                        : Clock::time_point::max();
  std::string body;
  int status = 0;
  uint64_t received = 0;
  bool tooLong = false;
  bool tooSlow = false;
  bool refused = false;
  httplib::Request req;
  req.method = request.method;
  req.path = request.pathAndQuery;
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
    req.body = request.body;
    if (!request.contentType.empty()) req.set_header("Content-Type", request.contentType);
  }
  // Room for the whole answer at once when its length is known: a long
  // answer (a host's participant list) then never holds two copies while it
  // grows. A length past the limit ends the call before the body comes.
  req.response_handler = [&](const httplib::Response& head) {
    status = head.status;
    auto length = parseUint64(head.get_header_value("Content-Length"));
    if (length && *length > limits.maxBodyBytes) return !(tooLong = true);
    if (length && !request.onBody) body.reserve(*length);
    return true;
  };
  req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
    if (Clock::now() > deadline) return !(tooSlow = true);
    received += length;
    if (received > limits.maxBodyBytes) return !(tooLong = true);
    if (request.onBody) return !(refused = !request.onBody(status, {data, length}));
    // An answer of unknown length grows by doubling, but never past the cap.
    if (body.size() + length > body.capacity())
      body.reserve(std::min<size_t>(limits.maxBodyBytes, std::max(2 * body.capacity(), received)));
    body.append(data, length);
    return true;
  };
  CallWatchdog watchdog(client, deadline);
  ERR_clear_error();
  auto result = client.send(req);
  if (watchdog.finish()) tooSlow = true;

  if (tooLong)
    return std::unexpected(
        failure(OutboundFailureKind::kAnswer,
                where + ": answer longer than " + std::to_string(limits.maxBodyBytes) + " bytes"));
  if (setup_->refusal)
    return std::unexpected(failure(OutboundFailureKind::kAnswer,
                                   where + ": answer refused: " + setup_->refusal->message));
  if (refused)
    return std::unexpected(failure(OutboundFailureKind::kAnswer, where + ": answer refused"));
  if (tooSlow || (result && Clock::now() > deadline))
    return std::unexpected(failure(OutboundFailureKind::kAnswer,
                                   where + ": answer not complete within " +
                                       std::to_string(limits.totalTimeout.count()) + " ms"));
  if (!result && result.error() == httplib::Error::SSLConnection && options_.presharedKey &&
      lastHandshakeRefused())
    return std::unexpected(failure(OutboundFailureKind::kRefused,
                                   where + ": the peer refused the TLS handshake: it does not "
                                           "hold the same pre-shared key"));
  if (!result) {
    ERR_clear_error();
    std::string reason = httplib::to_string(result.error());
    if (result.error() == httplib::Error::SSLServerVerification)
      reason += " (certificate not trusted)";
    return std::unexpected(failure(OutboundFailureKind::kTransport, where + ": " + reason));
  }
  return OutboundAnswer{result->status, std::move(body)};
}

std::expected<OutboundAnswer, OutboundFailure> outboundSend(const std::string& baseUrl,
                                                            const OutboundRequest& request,
                                                            const OutboundOptions& options) {
  // The client lives for this one call, so its setup, including reading a CA file, is repeated
  // each time.
  return OutboundClient(baseUrl, options).send(request);
}

Result<OutboundAnswer> outboundGet(const std::string& baseUrl, const std::string& pathAndQuery,
                                   const OutboundOptions& options) {
  auto answer = outboundSend(baseUrl, {"GET", pathAndQuery, {}, {}}, options);
  // Only the message is passed on; a caller that needs the kind of failure uses outboundSend.
  if (!answer) return fail(std::move(answer.error().message));
  return std::move(*answer);
}

Result<OutboundAnswer> outboundPost(const std::string& baseUrl, const std::string& pathAndQuery,
                                    const std::string& body, const std::string& contentType,
                                    const OutboundOptions& options) {
  auto answer = outboundSend(baseUrl, {"POST", pathAndQuery, body, contentType}, options);
  if (!answer) return fail(std::move(answer.error().message));
  return std::move(*answer);
}

void startTlsWithoutConfiguration() {
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

// Works byte by byte: a space becomes "%20" and a UTF-8 "é" becomes "%C3%A9". Only ASCII letters,
// digits and the characters in `keep` stay as they are, so "-", "_", "." and "~" are encoded too
// unless listed there. A zero byte is encoded even if `keep` contains it.
std::string percentEncode(std::string_view value, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Unsigned, because a negative char from a byte above 127 would give an index outside the table.
  for (unsigned char c : value) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 (c != 0 && keep.find(static_cast<char>(c)) != std::string_view::npos);
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // The upper four bits come first: "/" is 0x2F, so 2 and 15 give "%2F".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace tf::http
