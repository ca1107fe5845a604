// The race's participant list from the online platform into the open event
// file: every runner of the race named by the event settings (TimingID,
// TimingSlug) becomes a participant, with the age worked out from the age
// group or the ID number, all in one transaction.
#pragma once

#include "desk/lock_gate.h"
#include "model/model_fwd.h"
#include "rovaly/platform_client.h"
#include "util/error.h"

namespace tf::desk {

// Fails, with the participant table as it was, when the settings cannot be
// read, the platform gives no readable list, the event file was switched
// while the list was fetched (without the request lock), or an insert fails.
Result<void> ImportRunnersFromPlatform(Model& m, const rovaly::PlatformClient& platform,
                                       const LockGate& gate);

}  // namespace tf::desk
