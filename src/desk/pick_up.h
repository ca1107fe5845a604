// The pick-up: the whole hand-out of one runner's kit, in phases. Under the
// request lock: find the runner, read the event settings, see whether the
// kit is already out. Without it: check the waiver on the platform; on an
// extension station, claim the runner's kit on the host. Under the lock
// again (in the same event file): record the pick-up, refusing it if another
// desk was first. Without it: print the ticket (a failed print takes the
// pick-up back); tell the platform. A platform or host that could not be
// told is told later by the station's own services; the kit stays printed.
//
// print() is called with the request lock held, and lets it go only through
// the gate it is given.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "desk/desk_peers.h"
#include "desk/known_claims.h"
#include "desk/lock_gate.h"
#include "desk/pick_ups_in_flight.h"
#include "desk/station_config.h"
#include "model/model_fwd.h"
#include "rovaly/platform_client.h"

namespace tf::desk {

// How a pick-up ended.
enum class PickUpResult {
  kPrinted,                 // printed, recorded, everyone told
  kPrintedHostNotTold,      // printed and recorded here; the host is told later
  kPrintedPlatformNotTold,  // printed and recorded; the platform is told later
  kAlreadyPickedUp,         // the kit is out already (where and when: pickedUp)
  kWaiverUnsigned,          // the runner (or a team member) has not signed
  kRunnerNotFound,          // no runner has the bib
  kPrinterFailed,           // the ticket did not come out; nothing recorded
  kNoEventFile,             // no event file open, or it was switched meanwhile
  kNoTimingEvent,           // the event settings name no platform event
  kPlatformUnreachable,     // no answer from the platform, or none it could read
  kPlatformRefused,         // the platform answered with a failure status
  kNotRecorded,             // the pick-up could not be stored
  kHostUnknown,             // the host station's address cannot be read
  kNotPaired,               // the host does not take this station; nothing printed
};

// The code the answer carries ("printed", "alreadyPickedUp", ...).
std::string_view outcomeCode(PickUpResult result);
// Whether the kit went out.
bool printedKit(PickUpResult result);

struct PickUpOutcome {
  PickUpOutcome() = default;
  PickUpOutcome(PickUpResult r, std::string why, PickedUp before = {})
      : result(r), message(std::move(why)), pickedUp(std::move(before)) {}

  PickUpResult result = PickUpResult::kPrinted;
  // For people: why, in the station's words; empty when all went well.
  std::string message;
  // kAlreadyPickedUp: where and when the kit went out.
  PickedUp pickedUp;
};

// What the desk works with besides the model.
struct DeskPeers {
  const StationConfig& station;
  const TicketPrinter& printer;
  const rovaly::Platform& platform;
  const HostLink& host;
  KnownClaims& known;
  PickUpsInFlight& inFlight;
  // Called when an extension's pick-up could not be passed to the host, so
  // the station's services try again soon.
  std::function<void()> hostBehind;
  // Called when the host answered a claim: pick-ups the station's merge
  // left behind go to it now.
  std::function<void()> hostAnswered;
};

class PickUp {
 public:
  PickUp(Model& m, const DeskPeers& peers) : m_(m), peers_(peers) {}

  // Hands out the kit of `bib` (upper-cased already); `again`: a second
  // ticket asked for on purpose.
  PickUpOutcome print(const std::string& bib, bool again, const LockGate& gate) const;

 private:
  Model& m_;
  const DeskPeers& peers_;
};

}  // namespace tf::desk
