// Outbound HTTP and HTTPS calls: to the host station and to the online
// platform. Every call has the station's time limits, so a silent peer
// cannot hold the request lock for long; HTTPS verifies the peer's
// certificate and host name against the system's CAs and an optional extra
// CA file. What a peer answers is bounded as it arrives: the head (status
// line 1 KiB, header lines 16 KiB and 100 of them, 64 KiB in all), the lines
// of a chunked answer (1 KiB), and the body at the call's maxBodyBytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/status_text.h"
#include "http/tls_psk.h"
#include "util/error.h"

namespace tf::http {

struct OutboundOptions {
  std::chrono::milliseconds connectTimeout{3000};
  // Limit for each wait on the peer while sending or reading.
  std::chrono::milliseconds requestTimeout{15000};
  // Limit for the whole call, connecting included; 0: only the limits above.
  // Stops a peer that keeps a call alive by trickling its answer, head or
  // body.
  std::chrono::milliseconds totalTimeout{0};
  // An extra CA certificate file (PEM) trusted beside the system's.
  std::string caFile;
  // Answers longer than this (after decoding) are refused, as soon as they
  // say so or grow so: each caller sets what the route it calls may answer.
  size_t maxBodyBytes = 256u << 20;
  // The connection stays open from call to call (the peer may still close
  // it between calls; a closed one is opened again).
  bool keepAlive = false;
  // For an https address: TLS 1.3 with this key alone (tls_psk.h). No
  // certificate is looked at; a peer that does not take the key is refused
  // (kRefused).
  std::optional<PresharedKey> presharedKey;
};

struct OutboundRequest {
  std::string method = "GET";
  // Starts with "/"; sent as it is (values already percent-encoded).
  std::string pathAndQuery;
  // Sent with the content type when not empty.
  std::string body;
  std::string contentType;
  // When set, the answer's body goes here piece by piece as it arrives,
  // with the answer's status, instead of into OutboundAnswer::body; false
  // stops the call (it then fails as an answer refused). The answer's
  // limits hold as for a kept body.
  std::function<bool(int status, std::string_view piece)> onBody = nullptr;
};

struct OutboundAnswer {
  int status = 0;
  std::string body;  // empty when the body went to the request's onBody
};

// Why a call gave no answer: the address is unusable (no request could be
// made), the peer could not be reached or did not answer in time, the peer
// refused the TLS handshake of a pre-shared key (it holds another key, or
// none), or the answer was too long or took too long to arrive (or its
// receiver refused it).
enum class OutboundFailureKind { kAddress, kTransport, kRefused, kAnswer };

struct OutboundFailure {
  OutboundFailureKind kind;
  std::string message;  // names the method and the address
};

// A client of one address: scheme, host and optional port
// ("https://api.example:8443", "http://192.168.1.20:8809"). It keeps what it
// set up from call to call (for HTTPS the trusted certificates, whose loading
// costs more than a call on a slow PC); each call opens its own connection
// unless the options keep it alive. Calls are serialised.
class OutboundClient {
 public:
  // The CA file, the pre-shared key and keep-alive of `options` are fixed
  // here; its limits are the defaults of every call.
  OutboundClient(std::string baseUrl, OutboundOptions options);
  ~OutboundClient();
  OutboundClient(const OutboundClient&) = delete;
  OutboundClient& operator=(const OutboundClient&) = delete;

  const std::string& baseUrl() const { return baseUrl_; }
  const OutboundOptions& options() const { return options_; }

  // Sends one request; any status is an answer. `limits` (time limits and
  // answer size; its CA file is not used) replace the client's for this call.
  std::expected<OutboundAnswer, OutboundFailure> send(const OutboundRequest& request,
                                                      const OutboundOptions& limits) const;
  std::expected<OutboundAnswer, OutboundFailure> send(const OutboundRequest& request) const {
    return send(request, options_);
  }

 private:
  struct Setup;
  std::string baseUrl_;
  OutboundOptions options_;
  std::unique_ptr<Setup> setup_;
};

// One request with a client made for it.
std::expected<OutboundAnswer, OutboundFailure> outboundSend(const std::string& baseUrl,
                                                            const OutboundRequest& request,
                                                            const OutboundOptions& options);

// Shorthands that report every failure as an Error with the same message.
Result<OutboundAnswer> outboundGet(const std::string& baseUrl, const std::string& pathAndQuery,
                                   const OutboundOptions& options);
Result<OutboundAnswer> outboundPost(const std::string& baseUrl, const std::string& pathAndQuery,
                                    const std::string& body, const std::string& contentType,
                                    const OutboundOptions& options);

// Starts OpenSSL without reading any configuration file: where OpenSSL
// would look for one may be a folder any user of the PC can create. Called
// once at start, before any other use of TLS.
void startTlsWithoutConfiguration();

// Percent-encodes a query or path value: ASCII letters, digits and the
// characters of `keep` pass unchanged, every other byte becomes %XX.
inline constexpr std::string_view kUnreserved = "-_.~";
std::string percentEncode(std::string_view value, std::string_view keep = kUnreserved);

}  // namespace tf::http
