// Windows form: the system takes no request for a thread's time slice (it
// raises a thread's priority for a moment when its wait for I/O ends).
#include "platform/thread_scheduling.h"

namespace tf::platform {

void askForShortTimeSlices(std::chrono::microseconds) {}

}  // namespace tf::platform
