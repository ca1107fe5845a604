#include "api/host_station.h"

namespace tf::api {

Result<http::OutboundAnswer> hostGet(const StationConfig& station, const std::string& hostIp,
                                     const std::string& pathAndQuery) {
  http::OutboundOptions options;
  options.connectTimeout = station.connectTimeout;
  options.requestTimeout = station.requestTimeout;
  std::string base = "http://" + hostIp + ":" + std::to_string(station.hostApiPort);
  return http::outboundGet(base, pathAndQuery, options);
}

}  // namespace tf::api
