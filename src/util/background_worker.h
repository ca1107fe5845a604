// BackgroundWorker: runs one piece of work on each job handed to it, in the
// order given, on a thread of its own, so that whoever hands the jobs over
// (reading a file, say) goes on meanwhile. At most `depth` jobs wait; handing
// over more waits for room. The first failed job is kept and the jobs after
// it are dropped unrun. Jobs done come back through spare(), so the memory
// of a batch is used again rather than given back and taken anew.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "util/error.h"

namespace tf {

template <class Job>
class BackgroundWorker {
 public:
  using Work = std::function<Result<void>(Job& job)>;

  BackgroundWorker(size_t depth, Work work)
      : depth_(depth == 0 ? 1 : depth), work_(std::move(work)), thread_([this] { run(); }) {}
  // Waits for the jobs handed over so far.
  ~BackgroundWorker() { (void)finish(); }
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Hands a job over; waits while `depth` jobs wait. After finish(), or
  // once a job failed, the job is dropped.
  void add(Job job) {
    std::unique_lock lock(mutex_);
    roomOrStop_.wait(lock, [&] { return jobs_.size() < depth_ || failure_ || closed_; });
    if (failure_ || closed_) return;
    jobs_.push_back(std::move(job));
    jobOrClose_.notify_one();
  }

  // A job the worker is done with, as the work left it, or a new one.
  Job spare() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return Job();
    Job job = std::move(spare_.back());
    spare_.pop_back();
    return job;
  }

  // Whether a job failed (the jobs after it are dropped).
  bool failed() const {
    std::lock_guard lock(mutex_);
    return failure_.has_value();
  }

  // Runs the jobs still waiting, stops the thread, and gives the first
  // failure. Later calls give the same answer.
  Result<void> finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    jobOrClose_.notify_one();
    roomOrStop_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (failure_) return std::unexpected(*failure_);
    return {};
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      jobOrClose_.wait(lock, [&] { return !jobs_.empty() || closed_; });
      if (jobs_.empty()) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      roomOrStop_.notify_all();
      lock.unlock();
      auto done = work_(job);
      lock.lock();
      if (!done) {
        failure_ = done.error();
        jobs_.clear();
        roomOrStop_.notify_all();
        return;
      }
      if (spare_.size() <= depth_) spare_.push_back(std::move(job));
    }
  }

  const size_t depth_;
  const Work work_;
  mutable std::mutex mutex_;
  std::condition_variable jobOrClose_;
  std::condition_variable roomOrStop_;
  std::deque<Job> jobs_;
  std::vector<Job> spare_;
  std::optional<Error> failure_;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace tf
