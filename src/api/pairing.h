// The pairing of the event's stations, for the Stations screen of this PC
// only (another host is refused whatever the station configuration says):
// the state, the host's pairing code, a new key, taking a host's code on an
// extension, and whether the event requires pairing. The code is the key,
// so these answers never reach another host; the code taken travels in the
// request's body, never in its address (which the request log keeps).
#pragma once

#include "desk/station_config.h"
#include "http/context.h"

namespace tf::api {

// Refuses a client on another host (403), paired station or not.
bool Midware_thisPcOnly(http::Context& ctx);

// GET /api/pairing: {"Code": the host's pairing code ("" on an extension),
// "Fingerprint": the key's name to compare between stations, "HostTlsPort":
// the port the taken code named (0 when none), "Paired": whether this
// station holds a key taken from a host, "Required": whether other hosts
// must be paired, "Result": true, "Role": "host" or "extension",
// "TlsPort": this station's TLS port}.
void Pairing_get(http::Context& ctx, const StationConfig& station);
// POST /api/pairing/renew: a new key; answers as Pairing_get.
void Pairing_renew(http::Context& ctx, const StationConfig& station);
// POST /api/pairing/take, body {"Code": "TF1-..."}: keeps the host's key and
// TLS port; answers as Pairing_get, or "Result" false with the reason.
void Pairing_take(http::Context& ctx, const StationConfig& station);
// POST /api/pairing/require, body {"Required": boolean}; answers as
// Pairing_get.
void Pairing_require(http::Context& ctx, const StationConfig& station);

}  // namespace tf::api
