#include "http/access.h"

#include <httplib.h>

#include <algorithm>

#include "util/strings.h"

namespace tf::http {

std::vector<std::string> frontendOriginsFor(std::string_view host, std::string_view webPort) {
  // A browser writes the port as a plain number and leaves the default port
  // out of the Origin it sends.
  auto number = parseUint64(webPort);
  std::string port = number ? std::to_string(*number) : std::string(webPort);
  port = port == "80" ? "" : ":" + port;
  std::vector<std::string> origins;
  for (std::string_view name :
       {host, std::string_view("localhost"), std::string_view("127.0.0.1")}) {
    std::string origin = "http://" + toLowerAscii(name) + port;
    if (std::find(origins.begin(), origins.end(), origin) == origins.end())
      origins.push_back(std::move(origin));
  }
  return origins;
}

namespace {

bool isIPv4Literal(std::string_view text) {
  auto parts = split(text, '.');
  if (parts.size() != 4) return false;
  for (auto part : parts) {
    auto value = parseUint64(part);
    if (part.empty() || part.size() > 3 || !value || *value > 255) return false;
  }
  return true;
}

}  // namespace

bool namesThisStation(const httplib::Request& req, const AccessPolicy& policy) {
  if (!req.has_header("Host")) return true;
  const std::string header = req.get_header_value("Host");
  std::string_view host = trim(header);
  // Comes before the port is cut off, because an IPv6 address has colons of its own.
  if (host.starts_with("[")) return host.find(']') != std::string_view::npos;
  if (auto colon = host.rfind(':'); colon != std::string_view::npos) host = host.substr(0, colon);
  if (isIPv4Literal(host) || equalsIgnoreCaseAscii(host, "localhost")) return true;
  for (const auto& name : policy.hostNames)
    if (equalsIgnoreCaseAscii(host, name)) return true;
  return false;
}

bool isLocalClient(std::string_view remoteAddr) {
  // The last form is IPv4 loopback as a dual-stack IPv6 socket reports it.
  return remoteAddr == "127.0.0.1" || remoteAddr == "::1" || remoteAddr == "::ffff:127.0.0.1";
}

std::string_view ownOrigin(const httplib::Request& req, const AccessPolicy& policy) {
  auto found = req.headers.find("Origin");
  if (found == req.headers.end()) return {};
  const std::string& origin = found->second;
  // The view returned points into the request's header, so it must not outlive the request.
  for (const auto& own : policy.frontendOrigins)
    if (equalsIgnoreCaseAscii(origin, own)) return origin;
  return {};
}

std::optional<std::string_view> crossSiteRefusal(const httplib::Request& req,
                                                 const AccessPolicy& policy) {
  if (req.has_header("Origin") &&
      (req.get_header_value_count("Origin") != 1 || ownOrigin(req, policy).empty()))
    return kCrossSiteRefused;
  // A browser marks what a page asks for. Only the front-end's own requests
  // (CORS requests from its origin) are taken: an image, a script, a frame,
  // a form or a navigation from any page, this PC's other ports included
  // ("same-site": ports do not count), is refused, whatever its method.
  // "none" is the operator's own doing (an address typed or a bookmark).
  const size_t sites = req.get_header_value_count("Sec-Fetch-Site");
  if (sites == 0) return std::nullopt;
  if (sites != 1) return kCrossSiteRefused;
  std::string_view site = trim(req.get_header_value("Sec-Fetch-Site"));
  if (equalsIgnoreCaseAscii(site, "none")) return std::nullopt;
  if (!equalsIgnoreCaseAscii(site, "same-origin") && !equalsIgnoreCaseAscii(site, "same-site"))
    return kCrossSiteRefused;
  if (req.get_header_value_count("Sec-Fetch-Mode") != 1 ||
      !equalsIgnoreCaseAscii(trim(req.get_header_value("Sec-Fetch-Mode")), "cors") ||
      ownOrigin(req, policy).empty())
    return kCrossSiteRefused;
  return std::nullopt;
}

}  // namespace tf::http
