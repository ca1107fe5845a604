// POSIX forms of the local time: the reentrant C calls and tm_gmtoff.
#include "platform/local_clock.h"

namespace tf::platform {

std::tm localCalendar(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

int32_t localUtcOffset(std::time_t t) {
  return static_cast<int32_t>(localCalendar(t).tm_gmtoff);
}

}  // namespace tf::platform
