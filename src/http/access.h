// Who may make the station act. The API listens on every interface without a
// login because the other stations of the event call it, so two kinds of
// caller are kept out before any layer takes the request lock:
//  - clients on other hosts, except on the few routes that other stations
//    call (unless the station configuration opens the whole API to the LAN);
//  - web pages that the operator's browser runs: a request whose Origin is
//    not the front-end's is refused, and so is every request a browser marks
//    (Sec-Fetch-Site) as sent for a page unless it is a CORS request of the
//    front-end's own origin (images, scripts, frames, forms and navigations
//    from any page, this PC's other ports included); cross-origin headers
//    are sent only to the front-end's own origins.
// A client that sends neither Origin nor Sec-Fetch-Site (another station, a
// script, an old browser) is judged by its address alone.
// While the event requires pairing, a client on another host must come as a
// paired station (over the station's TLS port, with the event's key): a plain
// request from another host answers 401 on every route, before the rules
// above.
// A request must name the station by an IP address or by one of its own host
// names, so a web page whose own name was made to resolve to this PC (DNS
// rebinding) is no "same origin" of the API.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/httplib_fwd.h"

namespace tf::http {

struct AccessPolicy {
  // Every route answers clients on other hosts, not only the station routes.
  bool openToLan = false;
  // Origins of the front-end, as a browser writes them ("http://localhost:8808",
  // "http://race.local" for port 80).
  std::vector<std::string> frontendOrigins;
  // Host names the station answers to besides IP addresses and "localhost":
  // the front-end host name.
  std::vector<std::string> hostNames;
  // Whether plain requests from other hosts are refused (401) because the
  // event requires its stations to be paired; called for each such request,
  // without the request lock. Unset: never.
  std::function<bool()> pairingRequired;
};

// How a request reached the station: the API port, or the stations' TLS
// port, where only a holder of the event's key completes the handshake.
enum class Channel { kPlain, kPaired };

// The origins of a front-end served on `webPort` of this PC under `host`,
// "localhost" and "127.0.0.1".
std::vector<std::string> frontendOriginsFor(std::string_view host, std::string_view webPort);

// Whether the client address is this PC's own loopback address.
bool isLocalClient(std::string_view remoteAddr);

inline constexpr std::string_view kLanRefused =
    "forbidden: this route answers only on the station's own PC";
inline constexpr std::string_view kCrossSiteRefused =
    "forbidden: requests from other web sites are refused";
inline constexpr std::string_view kNotPairedRefused =
    "unauthorized: this station answers only the paired stations of its event; pair this "
    "station with the pairing code of the host's Stations screen";
inline constexpr std::string_view kHostRefused =
    "forbidden: the station answers only to its IP addresses and its own host names";

// Whether the Host header names this station: an IPv4 or bracketed IPv6
// address, "localhost" or one of the policy's host names, with or without a
// port; a request without Host (HTTP/1.0) passes.
bool namesThisStation(const httplib::Request& req, const AccessPolicy& policy);

// Why a request from a browser page must be refused, or nothing.
std::optional<std::string_view> crossSiteRefusal(const httplib::Request& req,
                                                 const AccessPolicy& policy);

// The request's Origin when it is one of the front-end's, else empty.
std::string_view ownOrigin(const httplib::Request& req, const AccessPolicy& policy);

}  // namespace tf::http
