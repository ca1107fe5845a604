// The clock of the model tests: one that stands at a time the test sets, so
// that the tests check the exact times the model stamps.
#pragma once

#include <memory>

#include "model/model.h"
#include "util/clock.h"

namespace tf::test {

// 2025-03-01 09:30:00.25 at +08:00 (01:30:00.25 UTC).
inline const Time kTestNow{1740792600, 250000000, 8 * 3600};

// Makes the model read a clock standing at `now`; gives the clock, so that
// the test can move it on.
inline std::shared_ptr<FixedClock> fixClock(Model& m, const Time& now = kTestNow) {
  auto clock = std::make_shared<FixedClock>(now);
  m.clock = clock;
  return clock;
}

}  // namespace tf::test
