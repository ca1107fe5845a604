#include "app/polling.h"

#include <chrono>
#include <mutex>

#include "http/request_lock.h"

namespace tf {

PollingTask::PollingTask() : thread_([this] { mainTask(); }) {}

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
  std::lock_guard lock(MU);
  if (mainTaskCounter_.load(std::memory_order_relaxed) % 20 != 0) return;
  // Device work of the polling cycle runs here.
}

}  // namespace tf
