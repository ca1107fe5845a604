// The polling task: one thread that ticks every millisecond and, every 20th
// tick, runs the device intake cycle (model/device_intake.h). It
// holds the request lock MU for each tick, so it never runs beside an API
// request; an idle tick is a lock and an unlock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/tick_stats.h"
#include "model/model_fwd.h"

namespace tf {

class PollingTask {
 public:
  // Starts the thread, which takes `requestLock` (the station's MU) for
  // each tick. With a non-empty `tickStatsFile` the ticks' hold of MU is
  // measured and written there.
  explicit PollingTask(std::mutex& requestLock, const std::string& tickStatsFile = {});
  // Stops and joins the thread.
  ~PollingTask();
  PollingTask(const PollingTask&) = delete;
  PollingTask& operator=(const PollingTask&) = delete;

  int64_t ticks() const { return mainTaskCounter_.load(std::memory_order_relaxed); }

 private:
  void mainTask();
  void mainTaskHandler();

  std::mutex& requestLock_;
  std::atomic<int64_t> mainTaskCounter_{0};
  std::atomic<bool> stop_{false};
  std::unique_ptr<TickStats> stats_;
  std::thread thread_;
};

}  // namespace tf
