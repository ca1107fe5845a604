// Fetching the race's participant list from the Rovaly platform into the
// open event file.
#pragma once

#include "http/context.h"
#include "rovaly/platform_client.h"

namespace tf::api {

// GET /api/participant/rovaly: fetches the runner list of the race named by
// the event settings (TimingID, TimingSlug) and inserts every runner as a
// participant in one transaction. {"Result": true}, or 500 {"error": text}
// with the participant table as it was.
void Participant_rovaly(http::Context& ctx, const rovaly::PlatformClient& platform);

}  // namespace tf::api
