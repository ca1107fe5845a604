// The kernel's struct sched_attr (linux/sched/types.h, its first size), which
// sched_getattr() and sched_setattr() take on Linux; the C library of this
// build declares neither. Linux only.
#pragma once

#include <cstdint>

namespace tf::platform {

struct SchedAttr {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime;  // for the normal policy: the time slice asked for, in ns
  uint64_t deadline;
  uint64_t period;
};

// The one flag of sched_attr that names no field beyond this first size.
constexpr uint64_t kSchedResetOnFork = 0x01;

}  // namespace tf::platform
