#include "db/snapshot.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "db/read_ahead_vfs.h"
#include "util/utf8_path.h"

namespace tf::db {

namespace fs = std::filesystem;

namespace {

// A connection closed on every way out, unless let go.
struct Connection {
  sqlite3* handle = nullptr;
  ~Connection() { sqlite3_close_v2(handle); }
  Result<void> open(const std::string& name, int flags, const char* vfs = nullptr) {
    if (sqlite3_open_v2(name.c_str(), &handle, flags, vfs) == SQLITE_OK) return {};
    return failure();
  }
  Result<void> exec(const char* sql) {
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
    return failure();
  }
  Result<int64_t> number(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK) return failure();
    const bool row = sqlite3_step(statement) == SQLITE_ROW;
    const int64_t value = row ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    if (!row) return failure();
    return value;
  }
  std::unexpected<Error> failure() const {
    return fail(handle ? sqlite3_errmsg(handle) : "out of memory");
  }
};

// Copies every page of `source`, read in one transaction, into `target`.
Result<void> copyPages(Connection& source, Connection& target) {
  sqlite3_backup* backup = sqlite3_backup_init(target.handle, "main", source.handle, "main");
  if (!backup) return target.failure();
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) return fail(sqlite3_errstr(stepped));
  if (finished != SQLITE_OK) return target.failure();
  return {};
}

}  // namespace

Snapshot::Snapshot(Snapshot&& other) noexcept
    : from_(other.from_),
      memory_(std::exchange(other.memory_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      copy_(std::exchange(other.copy_, nullptr)) {}

Snapshot& Snapshot::operator=(Snapshot&& other) noexcept {
  if (this != &other) {
    release();
    from_ = other.from_;
    memory_ = std::exchange(other.memory_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    copy_ = std::exchange(other.copy_, nullptr);
  }
  return *this;
}

Snapshot::~Snapshot() {
  release();
}

void Snapshot::release() {
  sqlite3_close_v2(std::exchange(copy_, nullptr));  // before the memory it works in
  if (memory_) from_.give(std::exchange(memory_, nullptr), capacity_);
  capacity_ = size_ = 0;
}

Result<Snapshot> snapshotOf(const fs::path& path, PieceMemory memory) {
  Connection source;
  // Opened for writing, as the station's own connection is: the last
  // connection to close folds the log into the file. SQLite takes UTF-8
  // names everywhere. The file is read ahead while it is copied.
  TF_TRY(source.open(textOf(path), SQLITE_OPEN_READWRITE, readAheadVfs()));
  // Only the brief locks of a writer or a checkpointer are waited for.
  sqlite3_busy_timeout(source.handle, 5000);
  // The read transaction, begun here where the busy timeout applies, is the
  // one the backup reads in: one committed state from the first page to the
  // last, and so of the size read here.
  TF_TRY(source.exec("BEGIN; SELECT count(*) FROM sqlite_master"));
  const int64_t pages = TF_TRY(source.number("PRAGMA page_count"));
  const int64_t pageSize = TF_TRY(source.number("PRAGMA page_size"));

  Snapshot snapshot;
  snapshot.from_ = memory;
  // At least one page: an empty file still gets a database to copy into.
  snapshot.capacity_ = static_cast<size_t>(std::max<int64_t>(pages, 1) * pageSize);
  snapshot.memory_ = memory.take(snapshot.capacity_);
  if (!snapshot.memory_) {
    snapshot.capacity_ = 0;
    return fail("out of memory for a copy of the event file");
  }
  // The copy's database lives in that memory (SQLite's memdb file system),
  // which it fills from the start and never outgrows. Declared after the
  // snapshot, the connection closes before the memory goes on a failure.
  Connection copy;
  TF_TRY(copy.open("file:snapshot?vfs=memdb",
                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI));
  if (sqlite3_deserialize(copy.handle, "main", reinterpret_cast<unsigned char*>(snapshot.memory_),
                          0, static_cast<sqlite3_int64>(snapshot.capacity_), 0) != SQLITE_OK)
    return copy.failure();
  // Read once and let go: no journal, no flushes. Each page passes through
  // both caches once, so small caches that stay in the processor's own
  // cache copy fastest (about a tenth faster than SQLite's 2 MB default).
  TF_TRY(copy.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-64"));
  TF_TRY(source.exec("PRAGMA cache_size=-64"));
  // Read ahead only within the read transaction, whose pages in the file
  // stay as they are; without it (no memory for its buffer) the copy reads
  // page by page, a little slower.
  (void)setReadAhead(source.handle, true);
  const Result<void> copied = copyPages(source, copy);
  setReadAhead(source.handle, false);
  TF_TRY(copied);
  (void)source.exec("COMMIT");
  sqlite3_int64 size = 0;
  sqlite3_serialize(copy.handle, "main", &size, SQLITE_SERIALIZE_NOCOPY);
  if (size < 0 || static_cast<size_t>(size) > snapshot.capacity_)
    return fail("the copy of the event file is not in memory");
  snapshot.size_ = static_cast<size_t>(size);
  snapshot.copy_ = std::exchange(copy.handle, nullptr);
  return snapshot;
}

}  // namespace tf::db
