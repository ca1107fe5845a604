// OrderedParts: a long text made in numbered parts by several threads at
// once and taken part by part, in order, by one other thread (the one that
// sends it), while it is being made.
//
// At most `window` parts are made or waiting ahead of the one the taker is
// at; a maker asking for more waits. The part the taker waits for is always
// handed out before any later one, so it never waits on the window. A part's
// text is handed to the next maker once taken and sent, keeping its memory,
// so the whole text costs the memory of about `window` parts however long
// it is.
//
// Thread-safe. The first failure stops the makers and is what the taker
// sees; stop() (the taker gave up) stops them too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "util/error.h"
#include "util/text_chunks.h"

namespace tf {

class OrderedParts {
 public:
  // `count` parts in all; the texts' large pieces come from `memory`.
  OrderedParts(size_t count, size_t window, PieceMemory memory);

  size_t count() const { return count_; }

  // Maker's side. A part to make: its number and an empty text to write it
  // into. None once every part is handed out or the work stopped.
  struct Job {
    size_t part;
    TextChunks text;
  };
  std::optional<Job> nextJob();
  // The job's part is written.
  void finish(Job job);
  // The job could not be made: the work stops and the taker gets `error`.
  void fail(Error error);

  // Taker's side, one part after the other from 0. Waits until `part` is
  // made; then it stays until release(part). A failure of any maker comes
  // instead.
  Result<const TextChunks*> take(size_t part);
  void release(size_t part);
  // The taker gives up: makers stop at their next job.
  void stop();

 private:
  bool stoppedLocked() const { return stopped_ || failure_.has_value(); }

  const size_t count_;
  const size_t window_;
  const PieceMemory memory_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The next part to hand out, and the first not yet released.
  size_t nextPart_ = 0;
  size_t firstHeld_ = 0;
  // Texts of the parts from firstHeld_ on (made or not yet).
  std::deque<std::optional<TextChunks>> made_;
  // Texts released, to be written again.
  std::vector<TextChunks> free_;
  std::optional<Error> failure_;
  bool stopped_ = false;
};

}  // namespace tf
