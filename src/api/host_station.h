// Calls from an extension station to its host station's own API: plain HTTP
// to the host's address on the configured host API port, with the station's
// time limits, so a silent host cannot hold the request lock for long.
#pragma once

#include <string>

#include "http/outbound.h"
#include "util/station_config.h"

namespace tf::api {

// GET on the host at `hostIp` (an IPv4 address from the event settings);
// any status is an answer, no answer fails with a message naming the address.
Result<http::OutboundAnswer> hostGet(const StationConfig& station, const std::string& hostIp,
                                     const std::string& pathAndQuery);

// Whether a call to the host at `hostIp` would reach this very station: the
// address is this PC's (a loopback address, "localhost", "0.0.0.0" or an
// address of one of its interfaces) and the host API port is the port this
// station serves. Such a call would wait for the request lock its caller
// holds, so the station counts as the host instead.
bool namesThisStation(const StationConfig& station, const std::string& hostIp);

}  // namespace tf::api
