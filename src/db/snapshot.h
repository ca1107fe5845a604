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
// The copy is made on a thread of its own, a few megabytes a step, and its
// bytes can be read while it is being made (bytesFrom), so that a download
// sends the first pages while the last are copied. Every page but the first
// is final once SQLite has written it. The first is written only as the
// copy ends: until then it is given out as it will be, the source's page 1
// with the header fields a backup into a new file sets (its change counter,
// size, schema cookie, version-valid-for and library version), and once
// the copy is made, the page it wrote is compared with that. A copy whose
// first page came out otherwise, or that failed, fails every read after the
// bytes given out, and its last page is given out only once it is whole:
// a reader never ends up holding a wrong copy. Where page 1 could not be
// foreseen, the copy is made whole before snapshotOf returns.
//
// Thread-safe: it shares nothing with other connections, so it runs without
// the request lock; bytesFrom may be called from any one thread.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "db/memory_copy_vfs.h"
#include "util/error.h"
#include "util/text_chunks.h"

namespace tf::db {

class Snapshot {
 public:
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  // Stops a copy still being made and lets its memory go.
  ~Snapshot();

  // The copy's size in bytes, as it will be when it is made.
  size_t size() const { return size_; }
  // Waits until the bytes at `offset` are final, and gives the run of final
  // bytes from there (empty at the end of the copy), or why the copy failed.
  Result<std::string_view> bytesFrom(size_t offset);
  // Waits until the copy is made, and gives all of it.
  Result<std::string_view> bytes();

 private:
  struct Source;
  friend Result<std::unique_ptr<Snapshot>> snapshotOf(const std::filesystem::path& path,
                                                      PieceMemory memory);
  Snapshot() = default;
  void copy(std::unique_ptr<Source> source);
  Result<void> copyPages(Source& source);
  bool stopped();

  PieceMemory from_ = heapPieceMemory();
  CopyTarget target_;    // the copy's memory; written by the copying thread only
  std::string pageOne_;  // page 1 as given out before the copy is made
  size_t size_ = 0;

  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  size_t final_ = 0;     // bytes past page 1 that are final
  bool made_ = false;    // the whole copy is made and checked
  std::string failure_;  // why the copy failed; empty if it did not
  bool stop_ = false;    // the owner let the copy go

  std::thread copying_;  // last: started once the rest is set
};

// Starts a consistent copy of the database file at `path`, in memory taken
// from `memory` (the file's size in one piece). Failures to open or read
// the file come from here; later ones from the copy's reads.
Result<std::unique_ptr<Snapshot>> snapshotOf(const std::filesystem::path& path,
                                             PieceMemory memory = heapPieceMemory());

}  // namespace tf::db
