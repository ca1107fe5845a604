/*
 * Judges a request by its Host, Origin and Sec-Fetch-Site headers and by the client address, and
 * keeps no state between calls. frontendOriginsFor writes origins in the form that ownOrigin
 * compares with the policy's list. crossSiteRefusal accepts an Origin through ownOrigin, and looks
 * at Sec-Fetch-Site when the request has no Origin.
 */
#include "http/access.h"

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
  if (req.has_header("Origin")) {
    // ownOrigin looks at one Origin only, so a request with several is refused outright.
    if (req.get_header_value_count("Origin") != 1 || ownOrigin(req, policy).empty())
      return kCrossSiteRefused;
    return std::nullopt;
  }
  // Without an Origin (a navigation, a GET without CORS) only the browser's
  // own mark tells where the request came from.
  for (size_t i = 0; i < req.get_header_value_count("Sec-Fetch-Site"); ++i)
    if (equalsIgnoreCaseAscii(trim(req.get_header_value("Sec-Fetch-Site", i)), "cross-site"))
      return kCrossSiteRefused;
  return std::nullopt;
}

}  // namespace tf::http
