// POSIX form: on Linux, the time slice that sched_setattr() takes for a
// thread of the normal policy as its "runtime"; kernels before 6.12 ignore
// it there, and other systems have no such request.
#include "platform/thread_scheduling.h"

#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/sched_attr_linux.h"
#endif

namespace tf::platform {

#ifdef __linux__
void askForShortTimeSlices(std::chrono::microseconds slice) {
  SchedAttr attr{};
  if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
  if (attr.policy != SCHED_OTHER) return;
  attr.size = sizeof attr;
  attr.flags &= kSchedResetOnFork;  // the others name fields this form leaves out
  attr.runtime = static_cast<uint64_t>(std::chrono::nanoseconds(slice).count());
  (void)::syscall(SYS_sched_setattr, 0, &attr, 0);
}
#else
void askForShortTimeSlices(std::chrono::microseconds) {}
#endif

}  // namespace tf::platform
