// Windows forms of the local time: the C runtime's _s calls; the offset is
// the difference between the local and the UTC fields.
#include "platform/local_clock.h"

namespace tf::platform {

std::tm localCalendar(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

int32_t localUtcOffset(std::time_t t) {
  std::tm local = localCalendar(t);
  std::tm utc{};
  gmtime_s(&utc, &t);
  utc.tm_isdst = local.tm_isdst;
  return static_cast<int32_t>(std::difftime(std::mktime(&local), std::mktime(&utc)));
}

}  // namespace tf::platform
