// Checks placed in front of routes. Each answers and returns false to stop
// the request, or returns true to let the handler answer alone.
#pragma once

#include <string>
#include <string_view>

#include "http/context.h"

namespace tf::api {

inline constexpr const char* kDatabaseNotConnected =
    "database not connected, open or create event file first";

// No event database open: {"Err": "database not connected, ...", "Result": false}.
bool Midware_checkDbConnected(http::Context& ctx);

// The host named by the event settings' "IP" must answer an ICMP echo,
// awaited without the request lock; the event file must still be the one
// open before it.
bool Midware_checkWLANConnected(http::Context& ctx);

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string GenerateMD5(std::string_view text);

}  // namespace tf::api
