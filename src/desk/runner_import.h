// The race's participant list from the online platform into the open event
// file: every runner of the race named by the event settings (TimingID,
// TimingSlug) becomes a participant, with the age worked out from the age
// group or the ID number, all in one transaction.
#pragma once

#include "model/model.h"
#include "rovaly/platform_client.h"
#include "util/error.h"

namespace tf::desk {

// Fails, with the participant table as it was, when the settings cannot be
// read, the platform gives no readable list, or an insert fails.
Result<void> ImportRunnersFromPlatform(Model& m, const rovaly::PlatformClient& platform);

}  // namespace tf::desk
