// How the system schedules the calling thread.
#pragma once

#include <chrono>

namespace tf::platform {

// Asks the system to run the calling thread in time slices of about
// `slice`, shorter than its default of a few milliseconds, where it can
// (Linux 6.12 and later; elsewhere nothing changes). A thread that sleeps
// between short pieces of work (an API worker waiting for its connection's
// next request) is then run soon after it wakes even on a processor that
// another program keeps busy, instead of after that program's time slice;
// its share of the processor stays what it was. The thread's priority and
// policy are kept; a thread outside the normal policy is left as it is.
void askForShortTimeSlices(std::chrono::microseconds slice);

}  // namespace tf::platform
