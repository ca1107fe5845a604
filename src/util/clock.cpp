/*
 * Gives the shared PC clock and a settable clock whose reads and writes take one mutex.
 */
#include "util/clock.h"

namespace tf {

namespace {

class SystemClock final : public Clock {
 public:
  Time now() const override { return Time::now(); }
};

}  // namespace

std::shared_ptr<const Clock> systemClock() {
  // Built once, on the first call, even when threads race.
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

Time FixedClock::now() const {
  std::lock_guard lock(mutex_);
  return time_;
}

void FixedClock::set(const Time& time) {
  std::lock_guard lock(mutex_);
  time_ = time;
}

}  // namespace tf
