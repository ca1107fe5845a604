#include "db/snapshot.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "db/read_ahead_vfs.h"
#include "util/utf8_path.h"

namespace tf::db {

namespace fs = std::filesystem;

// A connection closed on every way out, unless let go.
struct SnapshotConnection {
  sqlite3* handle = nullptr;
  SnapshotConnection() = default;
  SnapshotConnection(const SnapshotConnection&) = delete;
  ~SnapshotConnection() { sqlite3_close_v2(handle); }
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

namespace {

// Bytes copied a step: the first pages go out after the first step.
constexpr size_t kStepBytes = size_t{1} << 20;

void put32(std::string& page, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) page[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Page 1 of a backup into a new file, from the source's page 1 at the state
// copied (the database file format's header fields): the new file's first
// commit sets its change counter, version-valid-for and schema cookie to 1
// and the library's version number, and the copy its size in pages.
void asBackupWritesIt(std::string& page, int64_t pages) {
  put32(page, 24, 1);
  put32(page, 28, static_cast<uint32_t>(pages));
  put32(page, 40, 1);
  put32(page, 92, 1);
  put32(page, 96, static_cast<uint32_t>(sqlite3_libversion_number()));
}

}  // namespace

// The connections a copy reads from and writes into, and the backup between
// them; the copying thread's alone once it starts.
struct Snapshot::Source {
  SnapshotConnection source;
  SnapshotConnection copy;  // after the source: closed first
  sqlite3_backup* backup = nullptr;
  int stepPages = 1;
  ~Source() {
    if (backup) sqlite3_backup_finish(backup);
  }
};

Snapshot::~Snapshot() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (copying_.joinable()) copying_.join();
  if (target_.memory) from_.give(target_.memory, target_.capacity);
}

bool Snapshot::stopped() {
  std::lock_guard lock(mutex_);
  return stop_;
}

Result<void> Snapshot::copyPages(Source& source) {
  const bool foreseen = !pageOne_.empty();
  for (;;) {
    if (stopped()) return fail("the copy was let go");
    const int stepped = sqlite3_backup_step(source.backup, source.stepPages);
    if (stepped == SQLITE_DONE) break;
    if (stepped != SQLITE_OK) {
      if (target_.refused) return fail("the copy would have changed pages already sent");
      return fail(sqlite3_errstr(stepped));
    }
    if (!foreseen) continue;
    // The pages written so far in one run are final, the last page aside,
    // which waits for the check of page 1.
    const size_t run =
        std::min(target_.writtenFromPageTwo(target_.sealed), size_ - target_.pageSize);
    if (run <= target_.sealed) continue;
    target_.sealed = run;
    std::lock_guard lock(mutex_);
    final_ = run;
    changed_.notify_all();
  }
  const int finished = sqlite3_backup_finish(std::exchange(source.backup, nullptr));
  if (finished != SQLITE_OK) return source.copy.failure();
  setReadAhead(source.source.handle, false);
  (void)source.source.exec("COMMIT");
  return {};
}

void Snapshot::copy(std::unique_ptr<Source> source) {
  Result<void> copied = copyPages(*source);
  // Closed before the copy counts as made: the last connection to a file
  // folds its log into it as it closes.
  source.reset();
  std::string failure;
  if (!copied) {
    failure = copied.error().message;
  } else if (!pageOne_.empty() && target_.size != size_) {
    failure = "the copy came out " + std::to_string(target_.size) + " bytes long, not " +
              std::to_string(size_);
  } else if (!pageOne_.empty() && std::memcmp(target_.memory, pageOne_.data(), pageOne_.size())) {
    failure = "the copy's first page came out other than it was sent";
  } else {
    // Pages the backup passes over read as a file's would: zeros.
    for (size_t page = 0; page * target_.pageSize < target_.size; ++page)
      if (page >= target_.written.size() || !target_.written[page])
        std::memset(target_.memory + page * target_.pageSize, 0,
                    std::min(target_.pageSize, target_.size - page * target_.pageSize));
  }
  std::lock_guard lock(mutex_);
  if (failure.empty()) {
    if (pageOne_.empty()) size_ = target_.size;  // read by no one before
    final_ = size_;
    made_ = true;
  } else {
    failure_ = std::move(failure);
  }
  changed_.notify_all();
}

Result<std::string_view> Snapshot::bytesFrom(size_t offset) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!failure_.empty()) return fail(failure_);
    if (made_) {
      if (offset >= size_) return std::string_view{};
      return std::string_view(target_.memory + offset, size_ - offset);
    }
    if (offset < pageOne_.size() && size_ > pageOne_.size())
      return std::string_view(pageOne_).substr(offset);
    if (offset >= target_.pageSize && offset < final_)
      return std::string_view(target_.memory + offset, final_ - offset);
    changed_.wait(lock);
  }
}

Result<std::string_view> Snapshot::bytes() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return made_ || !failure_.empty(); });
  if (!failure_.empty()) return fail(failure_);
  return std::string_view(target_.memory, size_);
}

Result<std::unique_ptr<Snapshot>> snapshotOf(const fs::path& path, PieceMemory memory) {
  std::unique_ptr<Snapshot> snapshot(new Snapshot);
  auto source = std::make_unique<Snapshot::Source>();
  SnapshotConnection& from = source->source;
  // Opened for writing, as the station's own connection is: the last
  // connection to close folds the log into the file. SQLite takes UTF-8
  // names everywhere. The file is read ahead while it is copied.
  TF_TRY(from.open(textOf(path), SQLITE_OPEN_READWRITE, readAheadVfs()));
  // Only the brief locks of a writer or a checkpointer are waited for.
  sqlite3_busy_timeout(from.handle, 5000);
  // The read transaction, begun here where the busy timeout applies, is the
  // one the backup reads in: one committed state from the first page to the
  // last, and so of the size read here. Its page 1, as read, is kept.
  (void)keepPageOneAsRead(from.handle, &snapshot->pageOne_);
  const Result<void> begun = from.exec("BEGIN; SELECT count(*) FROM sqlite_master");
  (void)keepPageOneAsRead(from.handle, nullptr);
  TF_TRY(begun);
  const int64_t pages = TF_TRY(from.number("PRAGMA page_count"));
  const int64_t pageSize = TF_TRY(from.number("PRAGMA page_size"));

  snapshot->from_ = memory;
  CopyTarget& target = snapshot->target_;
  target.pageSize = static_cast<size_t>(pageSize);
  // At least one page: an empty file still gets a database to copy into.
  target.capacity = static_cast<size_t>(std::max<int64_t>(pages, 1) * pageSize);
  target.memory = memory.take(target.capacity);
  if (!target.memory) {
    target.capacity = 0;
    return fail("out of memory for a copy of the event file");
  }
  // The copy's database lives in that memory, which it fills from the start
  // and never outgrows; the pages it writes are sent while it goes on.
  SnapshotConnection& copy = source->copy;
  TF_TRY(copy.open("snapshot", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, memoryCopyVfs()));
  if (!bindCopyTarget(copy.handle, &target)) return fail("the copy has no memory to go in");
  // Read once and let go: no journal, no flushes. Each page passes through
  // both caches once, so small caches that stay in the processor's own
  // cache copy fastest (about a tenth faster than SQLite's 2 MB default).
  TF_TRY(copy.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-64"));
  TF_TRY(from.exec("PRAGMA cache_size=-64"));
  source->backup = sqlite3_backup_init(copy.handle, "main", from.handle, "main");
  if (!source->backup) return copy.failure();
  source->stepPages = static_cast<int>(std::max<size_t>(1, kStepBytes / target.pageSize));
  // Read ahead only within the read transaction, whose pages in the file
  // stay as they are; without it (no memory for its buffer) the copy reads
  // page by page, a little slower.
  (void)setReadAhead(from.handle, true);

  // Page 1 as the copy will write it, if it was read whole; otherwise the
  // copy is made before anything of it is given out.
  const bool foreseen = pages > 0 && snapshot->pageOne_.size() == target.pageSize;
  if (foreseen) {
    asBackupWritesIt(snapshot->pageOne_, pages);
    snapshot->size_ = static_cast<size_t>(pages * pageSize);
  } else {
    snapshot->pageOne_.clear();
  }
  Snapshot& made = *snapshot;
  made.copying_ =
      std::thread([&made, source = std::move(source)]() mutable { made.copy(std::move(source)); });
  if (!foreseen) TF_TRY(made.bytes());
  return snapshot;
}

}  // namespace tf::db
