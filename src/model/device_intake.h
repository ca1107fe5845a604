// The device intake cycle: what the devices received since the last cycle
// is taken, decoded and stored. The serial readers' frames become chip-check
// records; the text of the UDP and then the TCP devices goes to the
// timing-device intake (model/chip_data.h), at most kNetworkTakeLimit bytes
// per device, cut after a whole message.
//
// Everything one cycle stores is committed together, with relaxed commits:
// one commit per cycle, whatever the number of devices and messages. A
// failed insert inside it loses only its own rows. The transaction begins
// with the first thing to store, so a cycle with nothing to store leaves
// the database alone. While no event file is open the bytes are taken, and
// so dropped, all the same.
//
// Runs under MU (the polling task calls it every 20th tick).
#pragma once

#include "model/model_fwd.h"

namespace tf {

void RunDeviceIntake(Model& m);

}  // namespace tf
