// The pick-up desk's routes: listing the pick-up records, and printing a
// runner's ticket (lookup, waiver check, ticket, marking, record, platform
// notification, host station).
#pragma once

#include "http/context.h"
#include "util/station_config.h"

namespace tf::api {

// GET /api/distribute/getAll?Num=N: the live pick-up records, oldest first,
// at most N (default all) under "Data".
void DistributeRecords_getAll(http::Context& ctx);

}  // namespace tf::api
