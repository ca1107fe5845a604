#pragma once

#include "http/router.h"
#include "util/station_config.h"

namespace tf {

// Registers every route of the API, in the order of the route table.
void httpRouter(http::Router& router, const StationConfig& station);

}  // namespace tf
