// A real HTTP or HTTPS server on loopback standing in for a peer of the
// station: the online platform (HTTPS, with a certificate of the test CA) or
// a host station (plain HTTP). It answers by rules set by the test and
// records every request it was sent, in order, so tests check exact paths,
// queries and bodies.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/serving.h"
#include "support/test_certificates.h"

namespace tf::test {

struct SeenRequest {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // path and query exactly as sent
  std::string query;   // the raw text after "?"
  std::string body;
  std::string contentType;
};

struct StubReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  // Waits this long before answering.
  std::chrono::milliseconds delay{0};
  // Answers only when the stub ends: a peer that never answers in time,
  // whatever the caller's time limit and however busy the machine.
  bool hold = false;
  // When not zero, sends the body one byte at a time with this pause.
  std::chrono::milliseconds trickle{0};
  // With `trickle`: while this says so, sends a blank (which a JSON reader
  // skips) each pause before the body, so the answer keeps coming as long as
  // the test wants, however long the caller's per-read limit.
  std::function<bool()> trickleOn{};
  // Header lines of the answer besides the content type.
  httplib::Headers headers{};
};

using Responder = std::function<StubReply(const SeenRequest&)>;

class PeerStub {
 public:
  enum class Scheme { kHttp, kHttps };
  // Listens on `host` (loopback addresses only) on a free port.
  explicit PeerStub(Scheme scheme, const std::string& host = "127.0.0.1");
  ~PeerStub();
  PeerStub(const PeerStub&) = delete;
  PeerStub& operator=(const PeerStub&) = delete;

  std::string baseUrl() const;
  int port() const { return port_; }
  // The CA file that makes the HTTPS stub trusted; empty for HTTP.
  std::string caFile() const;

  // Answers requests whose path starts with the prefix; of several matching
  // rules the one set last wins. Unmatched requests get 404.
  void on(std::string pathPrefix, Responder responder);
  void on(std::string pathPrefix, StubReply reply);

  std::vector<SeenRequest> seen() const;
  // The requests whose path starts with the prefix.
  std::vector<SeenRequest> seen(const std::string& pathPrefix) const;
  void clearSeen();

 private:
  void handle(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<TestCertificates> certificates_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<Serving> serving_;
  std::string host_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable ending_;
  bool ended_ = false;
  std::vector<std::pair<std::string, Responder>> rules_;
  std::vector<SeenRequest> seen_;
};

}  // namespace tf::test
