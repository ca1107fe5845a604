// The polling task: one thread that ticks every millisecond and, every 20th
// tick, hands what the devices received to the decoders and the intake. It
// holds the request lock MU for each tick, so it never runs beside an API
// request; an idle tick is a lock and an unlock.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace tf {

class PollingTask {
 public:
  // Starts the thread.
  PollingTask();
  // Stops and joins the thread.
  ~PollingTask();
  PollingTask(const PollingTask&) = delete;
  PollingTask& operator=(const PollingTask&) = delete;

  int64_t ticks() const { return mainTaskCounter_.load(std::memory_order_relaxed); }

 private:
  void mainTask();
  void mainTaskHandler();

  std::atomic<int64_t> mainTaskCounter_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tf
