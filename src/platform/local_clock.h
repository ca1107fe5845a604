// The local time of this PC as the C library keeps it. Part of the platform
// core, which depends on nothing of ours, so that util can use it.
#pragma once

#include <cstdint>
#include <ctime>

namespace tf::platform {

// The local calendar fields of the instant (thread-safe).
std::tm localCalendar(std::time_t t);

// The local offset from UTC in seconds at the instant, daylight saving
// included.
int32_t localUtcOffset(std::time_t t);

}  // namespace tf::platform
