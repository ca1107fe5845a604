#pragma once

#include "desk/station_config.h"
#include "http/router.h"

namespace tf {

// Registers every route of the API, in the order of the route table.
void httpRouter(http::Router& router, const StationConfig& station);

}  // namespace tf
