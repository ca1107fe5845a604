// The API router: a fixed table of routes, each with its methods, path,
// checks and handler, and the layers every request passes in order:
//
//   trailing-slash redirect (before any layer) -> request log (after the
//   answer) -> access (401: a plain request from another host while the
//   event requires pairing; 403: a client on another host outside the
//   station routes, a page of another web site; see access.h) -> body read and
//   capped (413) -> recovery (a failure answers 500 with an empty body) ->
//   CORSMiddleware -> Mutex (takes the request lock MU) -> the route's checks ->
//   handler.
//
// Paths match exactly; a path that is not registered, or is registered
// without the request's method, answers 404 "404 page not found".
// Request bodies are read before the lock is taken, decoded (chunked, gzip)
// and cut at the route's limit: a longer body answers 413 and its connection
// closes. Only upload routes take a multipart form (at most
// UploadedFiles::kMaxParts parts); elsewhere one answers 415. A handler holds the lock to its end,
// except around long work that touches neither M nor the event database's connection, which it runs
// through Context::outsideRequestLock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/access.h"
#include "http/context.h"
#include "http/httplib_fwd.h"
#include "http/upload.h"

namespace tf::http {

enum Method : uint16_t {
  kGet = 1 << 0,
  kPost = 1 << 1,
  kPut = 1 << 2,
  kPatch = 1 << 3,
  kHead = 1 << 4,
  kOptions = 1 << 5,
  kDelete = 1 << 6,
  kConnect = 1 << 7,
  kTrace = 1 << 8,
  kAny = 0x1FF,
};

// A check runs before the handler; it answers and returns false to stop the
// request, or returns true to let it go on.
using Check = std::function<bool(Context&)>;
using Handler = std::function<void(Context&)>;

struct Route {
  uint16_t methods;
  std::string path;
  std::vector<Check> checks;
  Handler handler;
  // For a multipart upload route: where its file parts are spooled before
  // the layers run; empty for every other route.
  std::filesystem::path spoolFolder;
};

// Called once per request after the answer was written.
using RequestLogger = std::function<void(const httplib::Request&, const httplib::Response&,
                                         double elapsedMicroseconds)>;

// Body limits: JSON and forms, and the routes that take files or all the
// pick-up records of a station.
inline constexpr size_t kDefaultBodyLimit = size_t{4} << 20;
inline constexpr size_t kLargeBodyLimit = size_t{64} << 20;

class Router {
 public:
  // `requestLock` is the station's MU, held by every request but OPTIONS
  // from the cross-origin layer to the end of its handler; it outlives the
  // router.
  explicit Router(std::mutex& requestLock) : requestLock_(requestLock) {}

  void add(uint16_t methods, std::string path, std::vector<Check> checks, Handler handler);
  void add(uint16_t methods, std::string path, Handler handler) {
    add(methods, std::move(path), {}, std::move(handler));
  }

  void setAccess(AccessPolicy policy) { access_ = std::move(policy); }
  // Lets clients on other hosts call the path with these methods.
  void allowFromLan(uint16_t methods, const std::string& path) { lanRoutes_[path] |= methods; }
  // The longest body the path takes, after decoding; kDefaultBodyLimit
  // unless set.
  void setBodyLimit(const std::string& path, size_t bytes) { bodyLimits_[path] = bytes; }
  size_t bodyLimit(const std::string& path) const;
  // A POST route whose multipart file parts are streamed to temporary files
  // in `spoolFolder` while the body arrives; the handler finds them through
  // Context::uploads().
  void addUpload(std::string path, std::vector<Check> checks, Handler handler,
                 std::filesystem::path spoolFolder);

  // Makes the server answer every request through this router; `channel`
  // says how its requests reach the station.
  void install(httplib::Server& server, RequestLogger logger, Channel channel = Channel::kPlain);

  // Waits until every request whose answer has left has also been given to
  // its logger, or `limit` has passed (for a station about to end: an answer
  // leaves before its log line is made).
  void waitForLogLines(std::chrono::milliseconds limit);

  // Runs one request through the layers (public for in-process tests).
  void dispatch(const httplib::Request& req, httplib::Response& res,
                const UploadedFiles* uploads = nullptr, Channel channel = Channel::kPlain) const;

 private:
  const Route* find(const std::string& path, uint16_t method) const;
  // Answers 401 or 403 and gives false when the client may not make this
  // request.
  bool admit(const httplib::Request& req, httplib::Response& res, Channel channel) const;
  // Reads the body through `reader` within the route's limit, then runs the
  // request.
  void dispatchWithBody(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader, Channel channel) const;

  std::mutex& requestLock_;
  std::unordered_map<std::string, std::vector<Route>> routes_;
  AccessPolicy access_;
  std::unordered_map<std::string, uint16_t> lanRoutes_;
  std::unordered_map<std::string, size_t> bodyLimits_;
  mutable std::atomic<size_t> bodiesInFlight_{0};
  // Requests answered whose log line is still being made.
  struct LinesOnTheirWay {
    std::mutex mutex;
    std::condition_variable done;
    size_t count = 0;
  };
  std::shared_ptr<LinesOnTheirWay> linesOnTheirWay_ = std::make_shared<LinesOnTheirWay>();
};

uint16_t methodBit(std::string_view method);

// Sets the five cross-origin headers for `origin`, one of the front-end's
// own origins; nothing when it is empty.
void CORSMiddleware(httplib::Response& res, std::string_view origin);

}  // namespace tf::http
