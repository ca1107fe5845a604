/*
 * Runs the device intake on a thread of its own, which lives from the constructor to the
 * destructor. Each pass sleeps, counts a tick and then takes the request lock.
 */
#include "app/polling.h"

#include <chrono>
#include <mutex>

#include "model/device_intake.h"

namespace tf {

// The thread uses the other members at once, so thread_ must stay the last one declared, as
// members are initialized in that order.
PollingTask::PollingTask(std::mutex& requestLock, const std::string& tickStatsFile)
    : requestLock_(requestLock),
      stats_(tickStatsFile.empty() ? nullptr : std::make_unique<TickStats>(tickStatsFile)),
      thread_([this] { mainTask(); }) {}

PollingTask::~PollingTask() {
  stop_ = true;
  thread_.join();
}

void PollingTask::mainTask() {
  while (!stop_.load(std::memory_order_relaxed)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mainTaskCounter_.fetch_add(1, std::memory_order_relaxed);
    mainTaskHandler();
  }
}

void PollingTask::mainTaskHandler() {
  // The count is raised before this test, so ticks 1 to 19 are idle and tick 20 works.
  const bool working = mainTaskCounter_.load(std::memory_order_relaxed) % 20 == 0;
  std::chrono::steady_clock::time_point locked;
  {
    std::lock_guard lock(requestLock_);
    if (stats_) locked = std::chrono::steady_clock::now();
    if (working) RunDeviceIntake(M);
    if (stats_) stats_->record(working, std::chrono::steady_clock::now() - locked);
  }
  // Called after the lock is released, so writing the statistics does not hold up requests.
  if (stats_) stats_->maybeWrite();
}

}  // namespace tf
