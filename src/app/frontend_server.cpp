#include "app/frontend_server.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/static_files.h"
#include "http/connection_server.h"
#include "util/station_folder.h"
#include "util/strings.h"
#include "util/utf8_path.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// Lists the folder that the request path names inside the served folder;
// false when the path is no folder there or may not name one.
bool listFolder(const StationFolder& folder, const std::string& requestPath, std::string& html) {
  auto dir = folder.forServing(requestPath);
  if (!dir) return false;
  std::error_code ec;
  if (!fs::is_directory(*dir, ec)) return false;
  std::vector<std::string> names;
  for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(textOf(it->path().filename()) + (it->is_directory() ? "/" : ""));
  if (ec) return false;
  std::sort(names.begin(), names.end());
  html = "<pre>\n";
  for (const auto& name : names)
    html += "<a href=\"" + markupEscaped(name) + "\">" + markupEscaped(name) + "</a>\n";
  html += "</pre>\n";
  return true;
}

}  // namespace

void setUpFrontendServer(httplib::Server& server, const std::string& root,
                         const std::string& apiPort) {
  const std::string station = "{\"apiPort\":" + apiPort + "}";
  server.Get("/station.json", [station](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(station, "application/json; charset=utf-8");
  });
  server.set_tcp_nodelay(true);
  // Every file goes through the folder's rule: a path that could name
  // another file on Windows than it seems to ("\" steps, streams, short
  // names, trailing dots, devices) or that a link leads out of the folder
  // names none.
  auto folder = std::make_shared<const StationFolder>(pathOf(root));
  // Static files take no request bodies; one is refused unread.
  server.set_pre_routing_handler([folder](const httplib::Request& req, httplib::Response& res) {
    auto found = folder->forServing(req.path);
    if (!found) {
      res.status = 404;
      res.set_content("404 page not found\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!req.has_header("Transfer-Encoding") &&
        req.get_header_value<uint64_t>("Content-Length") == 0) {
      if ((req.method == "GET" || req.method == "HEAD") && req.path != "/station.json" &&
          serveStaticFile(*folder, req.path, *found, req, res))
        return httplib::Server::HandlerResponse::Handled;
      return httplib::Server::HandlerResponse::Unhandled;
    }
    res.status = 413;
    res.set_header("Connection", "close");
    http::closeConnectionAfterAnswer();
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_error_handler([folder](const httplib::Request& req, httplib::Response& res) {
    std::string html;
    if (res.status == 404 && (req.method == "GET" || req.method == "HEAD") &&
        listFolder(*folder, req.path, html)) {
      res.status = 200;
      res.set_content(html, "text/html; charset=utf-8");
      return;
    }
    if (res.status == 404) res.set_content("404 page not found\n", "text/plain; charset=utf-8");
  });
}

}  // namespace tf
