// LiveRowsStream: the live rows of a whole table as a JSON list, written by
// worker threads while the list is being sent, in the memory of a few parts
// however long the table is.
//
// The table's ids are cut into parts of kIdsPerPart; each worker reads the
// parts it takes on a view of its own (db::Database::openView), all views
// opened at the same moment, so the list is the table as it was then,
// whatever is written while it is sent. The parts' texts come back in order
// through writeNext, on the sending thread.
//
// Opened by the owner of the database connection under the lock that keeps
// writes out; after that it touches nothing but its views and may live on
// another thread. Destroying it stops the workers and waits for them.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "db/database.h"
#include "model/record_rows_json.h"
#include "model/record_sql.h"
#include "util/ordered_parts.h"

namespace tf {

template <class R>
class LiveRowsStream {
 public:
  // Ids a part spans: about 2 MB of text for participants.
  static constexpr int64_t kIdsPerPart = 2048;
  // Parts written or waiting ahead of the one being sent.
  static constexpr size_t kWindow = 4;
  static constexpr int kWorkers = 2;

  // Opens the views and reads the range of ids; no worker runs yet, so the
  // caller may read more from view() first. `db` has no open transaction.
  static Result<std::unique_ptr<LiveRowsStream>> open(db::Database& db, PieceMemory memory) {
    std::vector<db::Database> views;
    for (int i = 0; i < kWorkers; ++i) views.push_back(TF_TRY(db.openView()));
    const auto [first, last] = TF_TRY(detail::idRange<R>(views[0]));
    const size_t count = last < first ? 0 : static_cast<size_t>((last - first) / kIdsPerPart + 1);
    return std::unique_ptr<LiveRowsStream>(
        new LiveRowsStream(std::move(views), first, count, memory));
  }

  ~LiveRowsStream() {
    parts_.stop();
    for (auto& worker : workers_)
      if (worker.joinable()) worker.join();
  }
  LiveRowsStream(const LiveRowsStream&) = delete;
  LiveRowsStream& operator=(const LiveRowsStream&) = delete;

  // The database as the list shows it, for reads beside the list before
  // start().
  db::Database& view() { return views_[0]; }

  // Starts the workers. The list goes out between `before` and `after` (the
  // rest of the answer it is part of).
  void start(std::string before, std::string after) {
    before_ = std::move(before) + "[";
    // Not "]" + std::move(after): GCC 12 warns falsely of overlapping
    // copies in that form (-Wrestrict) wherever it inlines it.
    after_ = "]";
    after_ += after;
    for (auto& view : views_) workers_.emplace_back([this, &view] { work(view); });
  }

  // Writes the next stretch of the answer through `write`: `before` and the
  // opening bracket, then each part that holds rows, then the closing
  // bracket and `after`. Tells whether more follows; a failed read or a
  // refused write is an error.
  Result<bool> writeNext(const std::function<bool(std::string_view)>& write) {
    if (!opened_) {
      opened_ = true;
      if (!write(before_)) return fail("the client is gone");
    }
    if (next_ == parts_.count()) {
      if (!write(after_)) return fail("the client is gone");
      return false;
    }
    const TextChunks* text = TF_TRY(parts_.take(next_));
    bool written = true;
    if (!text->empty()) {
      if (anyRows_) written = write(",");
      for (size_t i = 0; written && i < text->pieceCount(); ++i) written = write(text->piece(i));
      anyRows_ = true;
    }
    parts_.release(next_++);
    if (!written) return fail("the client is gone");
    return true;
  }

 private:
  LiveRowsStream(std::vector<db::Database> views, int64_t firstId, size_t count, PieceMemory memory)
      : views_(std::move(views)), firstId_(firstId), parts_(count, kWindow, memory) {}

  void work(db::Database& view) {
    while (auto job = parts_.nextJob()) {
      const int64_t from = firstId_ + static_cast<int64_t>(job->part) * kIdsPerPart;
      const db::Value bounds[] = {from, from + kIdsPerPart};
      Result<bool> written = false;
      try {
        written = detail::writeListPart<R>(job->text, view, "id >= ? AND id < ?", bounds, {});
      } catch (const std::exception& e) {
        written = fail(std::string("list not written: ") + e.what());
      }
      if (!written) return parts_.fail(written.error());
      parts_.finish(std::move(*job));
    }
  }

  std::vector<db::Database> views_;
  const int64_t firstId_;
  OrderedParts parts_;
  // The sending side: what goes around the list, the next part, and
  // whether a part with rows went.
  std::string before_;
  std::string after_;
  bool opened_ = false;
  size_t next_ = 0;
  bool anyRows_ = false;
  // Last, so that they are gone before what they use.
  std::vector<std::thread> workers_;
};

}  // namespace tf
