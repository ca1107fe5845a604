// A copy of a database file as it stands at one committed state, read
// through a connection of its own: in write-ahead-log mode the copy holds
// every commit, those still in the log included, and it neither waits for
// other readers (the backup keeper's copy) nor stops the station's
// connection from writing meanwhile.
//
// The copy is made in memory by SQLite's backup API, through the same pager
// a copy into a new file goes through, so its bytes are those of the file
// such a backup writes, without writing and reading them again. The file is
// read a quarter of a megabyte at a time meanwhile (db/read_ahead_vfs.h).
//
// Thread-safe: it shares nothing with other connections, so it runs without
// the request lock.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "util/error.h"
#include "util/text_chunks.h"

struct sqlite3;

namespace tf::db {

// The bytes of a copy, in memory it owns; movable, not copyable.
class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(Snapshot&& other) noexcept;
  Snapshot& operator=(Snapshot&& other) noexcept;
  ~Snapshot();

  std::string_view bytes() const { return {memory_, size_}; }

 private:
  friend Result<Snapshot> snapshotOf(const std::filesystem::path& path, PieceMemory memory);
  void release();

  PieceMemory from_ = heapPieceMemory();
  char* memory_ = nullptr;  // the copy's database, `capacity_` bytes
  size_t capacity_ = 0;
  size_t size_ = 0;
  sqlite3* copy_ = nullptr;  // the in-memory database over memory_
};

// A consistent copy of the database file at `path`, in memory taken from
// `memory` (the file's size in one piece).
Result<Snapshot> snapshotOf(const std::filesystem::path& path,
                            PieceMemory memory = heapPieceMemory());

}  // namespace tf::db
