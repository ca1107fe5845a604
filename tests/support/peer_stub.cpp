#include "support/peer_stub.h"

#include <stdexcept>
#include <thread>

namespace tf::test {

namespace {
constexpr const char* kSentAsGet = "X-Peer-Stub-Sent-As-GET";
}  // namespace

PeerStub::PeerStub(Scheme scheme, const std::string& host) : host_(host) {
  if (scheme == Scheme::kHttps) {
    certificates_ = std::make_unique<TestCertificates>();
    server_ = std::make_unique<httplib::SSLServer>(certificates_->serverCertificate(),
                                                   certificates_->serverKey());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) throw std::runtime_error("peer stub: server not valid");
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  // The server library reads the body of POST, PUT and DELETE only; the
  // platform reads a GET's body too (statement-signs carries one). A GET
  // with a body goes on as POST so that its body is read, and is seen as
  // the GET it was.
  server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    if (req.method == "GET" &&
        (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))) {
      auto& readable = const_cast<httplib::Request&>(req);
      readable.method = "POST";
      readable.set_header(kSentAsGet, "1");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  serving_ = std::make_unique<Serving>(*server_, host_);
  port_ = serving_->port();
}

PeerStub::~PeerStub() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  ending_.notify_all();
  serving_.reset();
}

std::string PeerStub::baseUrl() const {
  return std::string(certificates_ ? "https://" : "http://") + host_ + ":" + std::to_string(port_);
}

std::string PeerStub::caFile() const {
  return certificates_ ? certificates_->caFile() : "";
}

void PeerStub::on(std::string pathPrefix, Responder responder) {
  std::lock_guard lock(mutex_);
  rules_.emplace_back(std::move(pathPrefix), std::move(responder));
}

void PeerStub::on(std::string pathPrefix, StubReply reply) {
  on(std::move(pathPrefix), [reply](const SeenRequest&) { return reply; });
}

std::vector<SeenRequest> PeerStub::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<SeenRequest> PeerStub::seen(const std::string& pathPrefix) const {
  std::vector<SeenRequest> out;
  // Filters a snapshot: seen() has released the mutex, which is not recursive, before the loop
  // starts.
  for (auto& r : seen())
    if (r.path.starts_with(pathPrefix)) out.push_back(r);
  return out;
}

void PeerStub::clearSeen() {
  std::lock_guard lock(mutex_);
  seen_.clear();
}

void PeerStub::handle(const httplib::Request& req, httplib::Response& res) {
  SeenRequest seen{req.has_header(kSentAsGet) ? "GET" : req.method,
                   req.path,
                   req.target,
                   {},
                   req.body,
                   req.get_header_value("Content-Type")};
  if (auto at = req.target.find('?'); at != std::string::npos)
    seen.query = req.target.substr(at + 1);
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    seen_.push_back(seen);
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
      if (seen.path.starts_with(it->first)) {
        responder = it->second;
        break;
      }
  }
  if (!responder) {
    res.status = 404;
    return;
  }
  StubReply reply = responder(seen);
  if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
  if (reply.hold) {
    std::unique_lock lock(mutex_);
    ending_.wait(lock, [this] { return ended_; });
  }
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  if (reply.trickle.count() == 0) {
    res.set_content(reply.body, reply.contentType.c_str());
    return;
  }
  res.set_chunked_content_provider(
      reply.contentType.c_str(),
      [body = reply.body, pause = reply.trickle, on = reply.trickleOn, blanks = size_t{0}](
          size_t offset, httplib::DataSink& sink) mutable {
        if (on && on()) {
          std::this_thread::sleep_for(pause);
          ++blanks;
          return sink.write(" ", 1);
        }
        if (offset - blanks >= body.size()) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(pause);
        return sink.write(body.data() + (offset - blanks), 1);
      });
}

}  // namespace tf::test
