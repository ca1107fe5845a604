// The waiver check before a ticket is printed: asks the Rovaly platform
// whether the runner signed the waiver, or, with the team rule, whether every
// member of the runner's team did (a member who already picked up counts for
// the rest of the team). Messages go to the log and the console as the desk
// has always written them.
#pragma once

#include <optional>
#include <vector>

#include "desk/pick_up.h"
#include "model/model_fwd.h"
#include "model/records.h"
#include "model/settings.h"
#include "rovaly/platform_client.h"

namespace tf::desk {

// Whom the check asks about: the runner, or with the team rule the members
// of the runner's team in lookup order. Read under the request lock; the
// check itself then runs without it.
struct WaiverSubject {
  ParticipantModel runner;
  std::optional<std::vector<ParticipantModel>> team;
};
WaiverSubject readWaiverSubject(Model& m, const ParticipantModel& runner, bool teamRule);

// None when the print may go on. Asks the platform only.
std::optional<PickUpOutcome> checkWaiver(const rovaly::Platform& platform,
                                         const TimingSettings& timing,
                                         const WaiverSubject& subject);

}  // namespace tf::desk
