// The pick-up: the whole hand-out of one runner's kit. Steps, each set on or
// off by the event settings: find the runner; check the waiver on the
// platform (the runner's, or the whole team's); print the ticket; mark the
// runner printed and record the pick-up under a new UUID (together, in one
// transaction); tell the platform; on an extension station pass the pick-up
// to the host station. The first step that fails ends it with its outcome.
//
// Used under MU, like everything on the model.
#pragma once

#include <string>
#include <string_view>

#include "desk/station_config.h"
#include "model/model.h"
#include "rovaly/platform_client.h"

namespace tf::desk {

// How a pick-up ended. Every outcome but kPrinted carries the text the desk
// shows.
enum class PickUpResult {
  kPrinted,
  kNoTimingEvent,        // the event settings name no platform event
  kRunnerNotFound,       // the waiver rule needs a runner and none has the bib
  kWaiverUnsigned,       // the runner (or a team member) has not signed
  kPlatformUnreachable,  // no answer from the platform, or none it could read
  kPlatformRefused,      // the platform answered with a failure status
  kNotRecorded,          // the pick-up could not be stored
  kHostUnknown,          // the host station's address cannot be read
  kNotOnHostsNetwork,    // the host station does not answer the echo
  kHostUnreachable,      // no answer from the host station
  kHostRefused,          // the host station answered with a failure status
};

struct PickUpOutcome {
  PickUpResult result = PickUpResult::kPrinted;
  std::string message;
  // kHostRefused: the host's status, which the desk passes on.
  int hostStatus = 0;
};

class PickUp {
 public:
  PickUp(Model& m, const StationConfig& station, const rovaly::PlatformClient& platform)
      : m_(m), station_(station), platform_(platform) {}

  // Hands out the kit of `bib` (upper-cased already).
  PickUpOutcome print(const std::string& bib) const;

 private:
  Model& m_;
  const StationConfig& station_;
  const rovaly::PlatformClient& platform_;
};

}  // namespace tf::desk
