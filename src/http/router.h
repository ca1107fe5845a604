// The API router: a fixed table of routes, each with its methods, path,
// checks and handler, and the layers every request passes in order:
//
//   trailing-slash redirect (before any layer) -> request log (after the
//   answer) -> recovery (a failure answers 500 with an empty body) ->
//   CORSMiddleware -> Mutex (takes MU) -> the route's checks -> handler.
//
// Paths match exactly; a path that is not registered, or is registered
// without the request's method, answers 404 "404 page not found".
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/context.h"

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
};

// Called once per request after the answer was written.
using RequestLogger = std::function<void(const httplib::Request&, const httplib::Response&,
                                         double elapsedMicroseconds)>;

class Router {
 public:
  void add(uint16_t methods, std::string path, std::vector<Check> checks, Handler handler);
  void add(uint16_t methods, std::string path, Handler handler) {
    add(methods, std::move(path), {}, std::move(handler));
  }

  // Makes the server answer every request through this router.
  void install(httplib::Server& server, RequestLogger logger);

  // Runs one request through the layers (public for in-process tests).
  void dispatch(const httplib::Request& req, httplib::Response& res) const;

 private:
  const Route* find(const std::string& path, uint16_t method) const;

  std::unordered_map<std::string, std::vector<Route>> routes_;
};

uint16_t methodBit(std::string_view method);

// Sets the five cross-origin headers.
void CORSMiddleware(httplib::Response& res);

}  // namespace tf::http
