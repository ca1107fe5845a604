/*
 * Passes numbered texts from several makers to one taker through a sliding window. Makers loop
 * over nextJob() and finish(), the taker over take() and release(). One mutex guards the state and
 * one condition variable serves both sides, so a change wakes every waiter and each tests its own
 * condition again.
 */
#include "util/ordered_parts.h"

#include <utility>

namespace tf {

OrderedParts::OrderedParts(size_t count, size_t window, PieceMemory memory)
    : count_(count), window_(window < 1 ? 1 : window), memory_(memory) {}

std::optional<OrderedParts::Job> OrderedParts::nextJob() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    // With a window of 3 and firstHeld_ at 5, parts 5 to 7 may go out; part 8 waits for
    // release(5).
    return stoppedLocked() || nextPart_ >= count_ || nextPart_ < firstHeld_ + window_;
  });
  if (stoppedLocked() || nextPart_ >= count_) return std::nullopt;
  // Slot k of made_ belongs to part firstHeld_ + k; finish() needs the slot added here.
  const size_t part = nextPart_++;
  while (made_.size() <= part - firstHeld_) made_.emplace_back();
  if (free_.empty()) return Job{part, TextChunks(memory_)};
  Job job{part, std::move(free_.back())};
  free_.pop_back();
  return job;
}

void OrderedParts::finish(Job job) {
  std::lock_guard lock(mutex_);
  made_[job.part - firstHeld_] = std::move(job.text);
  changed_.notify_all();
}

void OrderedParts::fail(Error error) {
  std::lock_guard lock(mutex_);
  if (!failure_) failure_ = std::move(error);
  changed_.notify_all();
}

Result<const TextChunks*> OrderedParts::take(size_t part) {
  std::unique_lock lock(mutex_);
  if (part < firstHeld_ || part >= count_) return tf::fail("no such part of the text");
  changed_.wait(lock, [&] {
    const size_t at = part - firstHeld_;
    return failure_.has_value() || stopped_ || (at < made_.size() && made_[at].has_value());
  });
  if (failure_) return std::unexpected(*failure_);
  if (stopped_) return tf::fail("the text was given up");
  // Makers may extend made_ meanwhile: a deque that grows at its end leaves references to its
  // elements valid.
  return &*made_[part - firstHeld_];
}

void OrderedParts::release(size_t part) {
  std::lock_guard lock(mutex_);
  if (part != firstHeld_ || made_.empty() || !made_.front()) return;
  made_.front()->clear();
  free_.push_back(std::move(*made_.front()));
  made_.pop_front();
  ++firstHeld_;
  changed_.notify_all();
}

void OrderedParts::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

}  // namespace tf
