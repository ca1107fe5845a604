// The station: this PC's workstation for as long as the process runs, with
// its configuration and the request lock MU.
//
// MU: every API request (all but OPTIONS) holds it from the cross-origin
// layer to the end of its handler, and the polling task holds it for each
// tick, so at most one of them uses the data model M at a time. It is not
// re-entrant: a handler must never call its own station's API. The router
// and the polling task receive it from here; nothing else takes it.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "desk/station_config.h"
#include "util/clock.h"

namespace tf {

struct Station {
  explicit Station(StationConfig configuration)
      : config(std::move(configuration)),
        clock(config.fixedTime ? std::make_shared<FixedClock>(*config.fixedTime) : systemClock()) {}
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  StationConfig config;
  // The clock of the times the station stamps: the PC's, or one standing at
  // the configured fixed time.
  std::shared_ptr<const Clock> clock;
  std::mutex MU;
};

}  // namespace tf
