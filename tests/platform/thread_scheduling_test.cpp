// A thread's request for short time slices: granted where the system takes
// it, and never a change of the thread's priority or policy (a station run
// under `nice` stays as nice; a thread set to another policy is left alone).
#include "platform/thread_scheduling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/sched_attr_linux.h"
#endif

namespace tf::platform {
namespace {

using std::chrono::microseconds;

#ifdef __linux__
// What the kernel reports of the calling thread.
SchedAttr schedulingNow() {
  SchedAttr attr{};
  EXPECT_EQ(::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0), 0);
  return attr;
}

TEST(ShortTimeSlices, AreGrantedWhereTheKernelTakesThemAndKeepThePriority) {
  std::thread([] {
    // A thread of the normal policy made nicer than its process, as a
    // station started under `nice` would be.
    ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5), 0);
    const SchedAttr before = schedulingNow();
    askForShortTimeSlices(microseconds(100));
    const SchedAttr after = schedulingNow();
    EXPECT_EQ(after.policy, static_cast<uint32_t>(SCHED_OTHER));
    EXPECT_EQ(after.nice, 5);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), 5);
    // Kernels that schedule by slices report a thread's slice as its
    // runtime; older ones report none and ignore the request.
    if (before.runtime != 0) {
      EXPECT_EQ(after.runtime, 100'000u);
    }
  }).join();
}

TEST(ShortTimeSlices, LeaveAThreadOfAnotherPolicyAsItIs) {
  std::thread([] {
    sched_param param{};
    ASSERT_EQ(::sched_setscheduler(0, SCHED_BATCH, &param), 0);
    const SchedAttr before = schedulingNow();
    askForShortTimeSlices(microseconds(100));
    const SchedAttr after = schedulingNow();
    EXPECT_EQ(after.policy, static_cast<uint32_t>(SCHED_BATCH));
    EXPECT_EQ(after.runtime, before.runtime);
  }).join();
}
#else
TEST(ShortTimeSlices, AreARequestThatNeverFails) {
  std::thread([] { askForShortTimeSlices(microseconds(100)); }).join();
}
#endif

}  // namespace
}  // namespace tf::platform
