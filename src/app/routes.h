#pragma once

#include <memory>

#include "desk/desk.h"
#include "desk/station_config.h"
#include "http/outbound.h"
#include "http/router.h"
#include "rovaly/platform_client.h"
#include "util/station_folder.h"

namespace tf {

// The platform calls' CA file and time limits from the station
// configuration; answers may be as large as a whole race's runner list.
http::OutboundOptions platformCallOptions(const StationConfig& station);

// The working folder, as paths from requests and the event file reopened at
// start may use it: they lead only into it, and never onto the files the
// station runs or reads its configuration from.
StationFolder stationFolder(const StationConfig& station);

// Registers every route of the API, in the order of the route table.
void httpRouter(http::Router& router, const StationConfig& station,
                std::shared_ptr<const rovaly::PlatformClient> platform,
                std::shared_ptr<desk::Desk> desk);

}  // namespace tf
