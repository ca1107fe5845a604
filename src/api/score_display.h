// The score lookup at the finish: a runner's result by chip code, asked of
// the Rovaly platform for the event's race.
#pragma once

#include "http/context.h"
#include "rovaly/platform_client.h"

namespace tf::api {

// GET /api/scoreDisplay/queryScore?Epc=CODE.
void ScoreDisplay_queryScore(http::Context& ctx, const rovaly::PlatformClient& platform);

}  // namespace tf::api
