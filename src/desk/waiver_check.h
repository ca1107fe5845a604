// The waiver check before a ticket is printed: asks the Rovaly platform
// whether the runner signed the waiver, or, with the team rule, whether every
// member of the runner's team did (a member who already picked up counts for
// the rest of the team). Messages go to the log and the console as the desk
// has always written them.
#pragma once

#include <optional>

#include "desk/pick_up.h"
#include "model/model.h"
#include "model/settings.h"
#include "rovaly/platform_client.h"

namespace tf::desk {

// None when the print may go on.
std::optional<PickUpOutcome> checkWaiver(Model& m, const rovaly::PlatformClient& platform,
                                         const TimingSettings& timing,
                                         const ParticipantModel& runner, bool teamRule);

}  // namespace tf::desk
