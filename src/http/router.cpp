#include "http/router.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "http/connection_server.h"
#include "util/console.h"
#include "util/strings.h"

namespace tf::http {

namespace {

// When the request started, for the request log; set on the server thread
// that runs the request before its body is read.
thread_local std::chrono::steady_clock::time_point requestStart;

std::string withQuery(const std::string& path, const httplib::Request& req) {
  auto at = req.target.find('?');
  return at == std::string::npos ? path : path + req.target.substr(at);
}

// Takes the request lock. Most requests hold it for microseconds, so a
// request that finds it taken tries again for a moment before it waits:
// going to sleep and being woken costs more than the hold itself.
std::unique_lock<std::mutex> takeRequestLock(std::mutex& lock) {
  for (int tries = 0; tries < 200; ++tries)
    if (lock.try_lock()) return std::unique_lock(lock, std::adopt_lock);
  return std::unique_lock(lock);
}

// Bodies of all requests being read at once, together, stay under this; a
// request that would pass it answers 503, so many large bodies sent at once
// cannot take the PC's memory.
constexpr size_t kBodiesInFlightLimit = size_t{256} << 20;

// Methods whose bodies the router reads itself, within the route's limit.
bool readsBody(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

bool carriesBody(const httplib::Request& req) {
  return req.has_header("Transfer-Encoding") ||
         (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

// Closes the connection of a request whose body stays unread after its
// answer, so the rest of the body is never taken for a next request.
void refuseUnreadAnswered(httplib::Response& res) {
  res.set_header("Connection", "close");
  closeConnectionAfterAnswer();
}

// Answers a request whose body stays unread; its connection closes after the
// answer, so the rest of the body is never taken for a next request.
void refuseUnread(const httplib::Request& req, httplib::Response& res, int status,
                  std::string_view message) {
  Context(req, res).reply(status, Envelope::failure(message));
  refuseUnreadAnswered(res);
}

// Why the server refused a request before any route saw it.
std::string refusalText(int status) {
  switch (status) {
    case 400:
      return "bad request: the request could not be read";
    case 413:
      return "request body too large";
    case 414:
      return "request address too long";
    default:
      return "request refused with status " + std::to_string(status);
  }
}

std::string tooLargeMessage(size_t limit) {
  return "request body too large: this route takes at most " + std::to_string(limit) + " bytes";
}

// Bytes reserved from a shared budget, given back when it ends.
class BodyReservation {
 public:
  explicit BodyReservation(std::atomic<size_t>& inFlight) : inFlight_(inFlight) {}
  ~BodyReservation() { inFlight_ -= taken_; }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;
  bool take(size_t bytes) {
    if (inFlight_.fetch_add(bytes) + bytes > kBodiesInFlightLimit) {
      inFlight_ -= bytes;
      return false;
    }
    taken_ += bytes;
    return true;
  }

 private:
  std::atomic<size_t>& inFlight_;
  size_t taken_ = 0;
};

}  // namespace

uint16_t methodBit(std::string_view method) {
  static const std::pair<std::string_view, Method> kMethods[] = {
      {"GET", kGet},       {"POST", kPost},       {"PUT", kPut},
      {"PATCH", kPatch},   {"HEAD", kHead},       {"OPTIONS", kOptions},
      {"DELETE", kDelete}, {"CONNECT", kConnect}, {"TRACE", kTrace},
  };
  for (auto [name, bit] : kMethods)
    if (name == method) return bit;
  return 0;
}

void CORSMiddleware(httplib::Response& res, std::string_view origin) {
  if (origin.empty()) return;
  res.set_header("Access-Control-Allow-Origin", std::string(origin));
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
  res.set_header("Access-Control-Max-Age", "86400");
  res.set_header("Access-Control-Allow-Credentials", "true");
  // The front-end saves downloads under the name the station gives them.
  res.set_header("Access-Control-Expose-Headers", "Content-Disposition");
}

void Router::add(uint16_t methods, std::string path, std::vector<Check> checks, Handler handler) {
  auto& list = routes_[path];
  list.push_back(Route{methods, std::move(path), std::move(checks), std::move(handler), {}});
}

const Route* Router::find(const std::string& path, uint16_t method) const {
  auto it = routes_.find(path);
  if (it == routes_.end()) return nullptr;
  for (const auto& route : it->second)
    if (route.methods & method) return &route;
  return nullptr;
}

void Router::addUpload(std::string path, std::vector<Check> checks, Handler handler,
                       std::filesystem::path spoolFolder) {
  auto& list = routes_[path];
  list.push_back(
      Route{kPost, std::move(path), std::move(checks), std::move(handler), std::move(spoolFolder)});
}

size_t Router::bodyLimit(const std::string& path) const {
  auto found = bodyLimits_.find(path);
  return found == bodyLimits_.end() ? kDefaultBodyLimit : found->second;
}

bool Router::admit(const httplib::Request& req, httplib::Response& res, Channel channel) const {
  // A paired connection whose key is gone (a new key, another event file)
  // is refused as a station holding no key would be. It is left to the
  // client to close: closed here at once, the answer could be lost to a
  // client that still sends (Windows drops what it received on a reset).
  if (channel == Channel::kPaired && connectionKeyRevoked()) {
    Context(req, res).reply(401, Envelope::failure(kNotPairedRefused));
    return false;
  }
  const bool local = isLocalClient(req.remote_addr);
  if (channel == Channel::kPlain && !local && access_.pairingRequired &&
      access_.pairingRequired()) {
    Context(req, res).reply(401, Envelope::failure(kNotPairedRefused));
    return false;
  }
  if (!access_.openToLan && !local) {
    auto found = lanRoutes_.find(req.path);
    if (found == lanRoutes_.end() || !(found->second & methodBit(req.method))) {
      Context(req, res).reply(403, Envelope::failure(kLanRefused));
      return false;
    }
  }
  if (!namesThisStation(req, access_)) {
    Context(req, res).reply(403, Envelope::failure(kHostRefused));
    return false;
  }
  if (auto refusal = crossSiteRefusal(req, access_)) {
    Context(req, res).reply(403, Envelope::failure(*refusal));
    return false;
  }
  return true;
}

void Router::dispatchWithBody(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader, Channel channel) const {
  if (!admit(req, res, channel)) return refuseUnreadAnswered(res);
  const size_t limit = bodyLimit(req.path);
  const auto declared = parseUint64(req.get_header_value("Content-Length"));
  if (declared && *declared > limit) return refuseUnread(req, res, 413, tooLargeMessage(limit));

  if (const Route* route = find(req.path, methodBit(req.method));
      route && !route->spoolFolder.empty()) {
    UploadedFiles files(route->spoolFolder);
    switch (files.receive(req, reader, limit)) {
      case UploadedFiles::Received::kTooLarge:
        return refuseUnread(req, res, 413, tooLargeMessage(limit));
      case UploadedFiles::Received::kTooManyParts:
        return refuseUnread(
            req, res, 413,
            "request has too many form parts: at most " + std::to_string(UploadedFiles::kMaxParts));
      case UploadedFiles::Received::kUnreadable:
        return refuseUnread(req, res, 400, "request body could not be read");
      case UploadedFiles::Received::kDone:
        return dispatch(req, res, &files, channel);
    }
  }

  // Only the upload routes take a form; parts of one sent elsewhere would
  // only cost memory.
  if (req.is_multipart_form_data())
    return refuseUnread(req, res, 415, "this route takes no multipart form");

  httplib::Request full = req;
  // Room for the whole body at once, so that growing it never holds two
  // copies; pages are only taken as the body fills them.
  full.body.reserve(declared && !req.has_header("Content-Encoding") ? *declared : limit);
  BodyReservation reservation(bodiesInFlight_);
  size_t total = 0;
  bool tooLarge = false;
  bool busy = false;
  auto take = [&](size_t bytes) {
    total += bytes;
    if (total > limit) {
      tooLarge = true;
      return false;
    }
    if (!reservation.take(bytes)) {
      busy = true;
      return false;
    }
    return true;
  };
  bool read = reader([&](const char* data, size_t size) {
    if (!take(size)) return false;
    full.body.append(data, size);
    return true;
  });
  if (tooLarge) return refuseUnread(req, res, 413, tooLargeMessage(limit));
  if (busy) return refuseUnread(req, res, 503, "too many request bodies at once: try again");
  if (!read) return refuseUnread(req, res, 400, "request body could not be read");
  dispatch(full, res, nullptr, channel);
}

void Router::dispatch(const httplib::Request& req, httplib::Response& res,
                      const UploadedFiles* uploads, Channel channel) const {
  const uint16_t method = methodBit(req.method);
  const Route* route = find(req.path, method);

  // Trailing-slash redirect, before any layer.
  if (!route && req.path.size() > 1) {
    std::string other =
        req.path.back() == '/' ? req.path.substr(0, req.path.size() - 1) : req.path + "/";
    if (find(other, method)) {
      res.status = method == kGet ? 301 : 307;
      res.set_header("Location", withQuery(other, req));
      return;
    }
  }

  if (!admit(req, res, channel)) return;

  Context ctx(req, res);
  ctx.setUploads(uploads);
  try {
    CORSMiddleware(res, ownOrigin(req, access_));
    if (method == kOptions) {
      res.status = 200;
      return;
    }
    std::unique_lock lock = takeRequestLock(requestLock_);
    ctx.setRequestLock(&lock);
    if (!route) {
      ctx.replyText(404, "404 page not found");
      return;
    }
    for (const auto& check : route->checks)
      if (!check(ctx)) return;
    route->handler(ctx);
    if (!ctx.answered()) res.status = 200;
  } catch (const std::exception& e) {
    logline::line(std::string("[Recovery] panic recovered: ") + e.what());
    res.status = 500;
    res.body.clear();
    res.headers.erase("Content-Type");
    res.content_provider_ = nullptr;
  } catch (...) {
    logline::line("[Recovery] panic recovered: unknown failure");
    res.status = 500;
    res.body.clear();
    res.headers.erase("Content-Type");
    res.content_provider_ = nullptr;
  }
}

void Router::install(httplib::Server& server, RequestLogger logger, Channel channel) {
  auto handleWithBody = [this, channel](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
    dispatchWithBody(req, res, reader, channel);
  };
  size_t largest = kDefaultBodyLimit;
  for (const auto& [path, bytes] : bodyLimits_) largest = std::max(largest, bytes);
  server.set_payload_max_length(largest);
  // Every method goes through dispatch(). Those that take no body are
  // dispatched before the server's routing, which would match a pattern per
  // request and has no slot for CONNECT and TRACE; a body on one of them is
  // refused there unless it is small and plain, and a small plain one is
  // left unread, its connection closing after the answer so that its bytes
  // are never taken for a next request. The others come through the
  // server's handlers, which give the body's reader.
  server.set_pre_routing_handler(
      [this, channel](const httplib::Request& req, httplib::Response& res) {
        requestStart = std::chrono::steady_clock::now();
        // A request that states neither a length nor chunks has no body (HTTP/1.1
        // message framing); the server library would wait for the connection to
        // end instead and then refuse the request.
        if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
          const_cast<httplib::Request&>(req).set_header("Content-Length", "0");
        if (readsBody(req.method)) return httplib::Server::HandlerResponse::Unhandled;
        const bool body = carriesBody(req);
        if (body) {
          auto length = parseUint64(req.get_header_value("Content-Length"));
          if (req.has_header("Transfer-Encoding") || req.has_header("Content-Encoding") ||
              !length || *length > kDefaultBodyLimit) {
            if (admit(req, res, channel))
              refuseUnread(req, res, 413, tooLargeMessage(kDefaultBodyLimit));
            else
              refuseUnreadAnswered(res);
            return httplib::Server::HandlerResponse::Handled;
          }
        }
        dispatch(req, res, nullptr, channel);
        if (body) refuseUnreadAnswered(res);
        return httplib::Server::HandlerResponse::Handled;
      });
  server.Post(".*", handleWithBody);
  server.Put(".*", handleWithBody);
  server.Patch(".*", handleWithBody);
  server.Delete(".*", handleWithBody);
  // Requests the server refuses before they reach dispatch (a bad request
  // line, an address or headers too long) are answered in the envelope too;
  // the answers of dispatch never have a 4xx status without a body.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& req, httplib::Response& res) {
        if (res.status < 400 || res.status > 499 || !res.body.empty())
          return httplib::Server::HandlerResponse::Unhandled;
        CORSMiddleware(res, ownOrigin(req, access_));
        res.set_content(Envelope::failure(refusalText(res.status)).json(), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.body.clear();
      });
  // A server that refuses some requests before any handler sees them logs
  // those too.
  if (auto* connections = dynamic_cast<ConnectionServer*>(&server))
    connections->setRefusalLogger(logger);
  server.set_logger([logger = std::move(logger), lines = linesOnTheirWay_](
                        const httplib::Request& req, const httplib::Response& res) {
    // Counted from before the answer leaves until its line is given.
    struct OnItsWay {
      LinesOnTheirWay& lines;
      explicit OnItsWay(LinesOnTheirWay& l) : lines(l) {
        std::lock_guard lock(lines.mutex);
        ++lines.count;
      }
      ~OnItsWay() {
        std::lock_guard lock(lines.mutex);
        if (--lines.count == 0) lines.done.notify_all();
      }
    } onItsWay(*lines);
    // The answer is whole: its client need not wait for the log.
    sendAnswerSoFar();
    auto elapsed = std::chrono::steady_clock::now() - requestStart;
    logger(req, res, std::chrono::duration<double, std::micro>(elapsed).count());
  });
}

void Router::waitForLogLines(std::chrono::milliseconds limit) {
  std::unique_lock lock(linesOnTheirWay_->mutex);
  linesOnTheirWay_->done.wait_for(lock, limit, [&] { return linesOnTheirWay_->count == 0; });
}

}  // namespace tf::http
