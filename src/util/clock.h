// Clock: where the station reads the time that it stamps on what it stores
// (record times, pick-up times, backup names, the platform notification).
// The running station reads the PC's clock; tests, and a station started
// with the "fixed_time" configuration value, use a clock that stands still,
// so that what they check is the exact time written.
//
// now() may be called from any thread. Those that read a clock share its
// ownership, so a clock outlives every reader (the backup thread included).
#pragma once

#include <memory>
#include <mutex>

#include "util/time.h"

namespace tf {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current time, in the zone the clock shows times in.
  virtual Time now() const = 0;
};

// The PC's clock, in the PC's local zone.
std::shared_ptr<const Clock> systemClock();

// A clock that shows the time it was last set to.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(const Time& time) : time_(time) {}
  Time now() const override;
  void set(const Time& time);

 private:
  mutable std::mutex mutex_;
  Time time_;
};

}  // namespace tf
