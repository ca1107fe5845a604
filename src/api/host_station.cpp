/*
 * Builds GET calls to a host station from its address, the configured port and the station's time
 * limits, and tells whether such an address is this station's own, with the cheap text and port
 * tests ahead of the interface listing.
 */
#include "api/host_station.h"

#include "platform/network.h"

namespace tf::api {

http::OutboundOptions hostCallOptions(const StationConfig& station) {
  http::OutboundOptions options;
  options.connectTimeout = station.connectTimeout;
  options.requestTimeout = station.requestTimeout;
  options.totalTimeout = station.callTimeout;
  return options;
}

Result<http::OutboundAnswer> hostGet(const StationConfig& station, const std::string& hostIp,
                                     const std::string& pathAndQuery) {
  std::string base = "http://" + hostIp + ":" + std::to_string(station.hostApiPort);
  return http::outboundGet(base, pathAndQuery, hostCallOptions(station));
}

bool namesThisStation(const StationConfig& station, const std::string& hostIp) {
  // This one address counts even when hostApiPort differs from apiPort; the other loopback forms
  // need equal ports.
  if (hostIp == "127.0.0.1") return true;
  if (station.hostApiPort != station.apiPort) return false;
  if (hostIp.starts_with("127.") || hostIp == "localhost" || hostIp == "0.0.0.0") return true;
  auto own = platform::listIPv4Addresses(false);
  // When the interfaces cannot be listed, the address counts as another station's.
  if (!own) return false;
  for (const auto& address : *own)
    if (address.address == hostIp) return true;
  return false;
}

}  // namespace tf::api
