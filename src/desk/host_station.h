// Calls from an extension station to its host station's own API: plain HTTP
// to the host's address on the configured host API port, with the station's
// time limits, so a silent host cannot hold the request lock for long.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "desk/station_config.h"
#include "http/outbound.h"

namespace tf::desk {

// The time limits of every call to the host: the station's per-wait limits
// and its deadline for the whole call.
http::OutboundOptions hostCallOptions(const StationConfig& station);

// The longest answers the host may give, by what is asked: a short reply (a
// claim, a release, a merge's outcome), a list of some records (a lookup,
// the claims, the settings), a whole table (the participants, the file
// resources). Longer ones fail as soon as they say so or grow so.
inline constexpr size_t kHostReplyBytes = 64u << 10;
inline constexpr size_t kHostListBytes = 32u << 20;
inline constexpr size_t kHostTableBytes = 256u << 20;

// GET on the host at `hostIp` (an IPv4 address from the event settings);
// any status is an answer, no answer fails with a message naming the address.
Result<http::OutboundAnswer> hostGet(const StationConfig& station, const std::string& hostIp,
                                     const std::string& pathAndQuery, size_t maxAnswerBytes);

// GET whose answer's body goes to `onBody` piece by piece as it arrives,
// with the answer's status, instead of into the answer (false stops the
// call); otherwise as hostGet.
Result<http::OutboundAnswer> hostGet(const StationConfig& station, const std::string& hostIp,
                                     const std::string& pathAndQuery, size_t maxAnswerBytes,
                                     std::function<bool(int, std::string_view)> onBody);

// POST of a JSON body to the host, as hostGet.
Result<http::OutboundAnswer> hostPostJson(const StationConfig& station, const std::string& hostIp,
                                          const std::string& path, const std::string& body,
                                          size_t maxAnswerBytes);

// Whether the host's answer to a merge says it took the records: status
// 200 and {"Result": true}. A host without its event file open answers 200
// with Result false, and has taken nothing.
Result<void> hostTookMerge(const std::string& hostIp, const Result<http::OutboundAnswer>& answer);

// Whether `hostIp` names this very station: "127.0.0.1", the event
// settings' mark of the host station itself; or, when the host API port is
// the port this station serves, another address of this PC (a loopback
// address, "localhost", "0.0.0.0" or an address of one of its interfaces).
// A call there would wait for the request lock its caller holds, so the
// station counts as the host instead.
bool namesThisStation(const StationConfig& station, const std::string& hostIp);

}  // namespace tf::desk
