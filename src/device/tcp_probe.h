// A one-off TCP connection attempt, for the start-up check of the web ports.
#pragma once

#include <string>

namespace tf::device {

// Whether something accepts TCP connections on localhost at the port (a
// number or a service name); a name that does not resolve gives false.
bool AcceptsTcpOnLocalhost(const std::string& port);

}  // namespace tf::device
