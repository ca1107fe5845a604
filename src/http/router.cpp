#include "http/router.h"

#include <chrono>
#include <exception>

#include "http/request_lock.h"
#include "util/console.h"

namespace tf {
std::mutex MU;
}  // namespace tf

namespace tf::http {

namespace {

// When the request started, for the request log; set on the server thread
// that runs the request before its body is read.
thread_local std::chrono::steady_clock::time_point requestStart;

std::string withQuery(const std::string& path, const httplib::Request& req) {
  auto at = req.target.find('?');
  return at == std::string::npos ? path : path + req.target.substr(at);
}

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

void CORSMiddleware(httplib::Response& res) {
  res.set_header("Access-Control-Allow-Origin", "*");
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
  res.set_header("Access-Control-Max-Age", "86400");
  res.set_header("Access-Control-Allow-Credentials", "true");
}

void Router::add(uint16_t methods, std::string path, std::vector<Check> checks, Handler handler) {
  auto& list = routes_[path];
  list.push_back(Route{methods, std::move(path), std::move(checks), std::move(handler)});
}

const Route* Router::find(const std::string& path, uint16_t method) const {
  auto it = routes_.find(path);
  if (it == routes_.end()) return nullptr;
  for (const auto& route : it->second)
    if (route.methods & method) return &route;
  return nullptr;
}

void Router::dispatch(const httplib::Request& req, httplib::Response& res) const {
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

  Context ctx(req, res);
  try {
    CORSMiddleware(res);
    if (method == kOptions) {
      res.status = 200;
      return;
    }
    std::lock_guard lock(MU);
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

void Router::install(httplib::Server& server, RequestLogger logger) {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
  // Every method goes through dispatch(). CONNECT and TRACE have no handler
  // slot in the server, so they are taken before its routing.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    requestStart = std::chrono::steady_clock::now();
    if (req.method == "CONNECT" || req.method == "TRACE") {
      dispatch(req, res);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get(".*", handle);
  server.Post(".*", handle);
  server.Put(".*", handle);
  server.Patch(".*", handle);
  server.Delete(".*", handle);
  server.Options(".*", handle);
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.body.clear();
      });
  server.set_logger(
      [logger = std::move(logger)](const httplib::Request& req, const httplib::Response& res) {
        auto elapsed = std::chrono::steady_clock::now() - requestStart;
        logger(req, res, std::chrono::duration<double, std::micro>(elapsed).count());
      });
}

}  // namespace tf::http
