// The pick-up desk's routes: listing the pick-up records, and printing a
// runner's ticket (lookup, waiver check, ticket, marking, record, platform
// notification, host station).
#pragma once

#include "http/context.h"
#include "rovaly/platform_client.h"
#include "util/station_config.h"

namespace tf::api {

// GET /api/distribute/getAll?Num=N: the live pick-up records, oldest first,
// at most N (default all) under "Data".
void DistributeRecords_getAll(http::Context& ctx);

// GET /api/distribute/print?Bib=B: the whole hand-out of one runner's kit.
// Steps, each set on or off by the event settings: find the runner; check
// the waiver on the platform (the runner's, or the whole team's); print the
// ticket; mark the runner printed and record the pick-up under a new UUID
// (together, in one transaction); tell the platform; on an extension station
// pass the pick-up to the host station. The first step that fails answers.
void Distribute_print(http::Context& ctx, const StationConfig& station,
                      const rovaly::PlatformClient& platform);

}  // namespace tf::api
