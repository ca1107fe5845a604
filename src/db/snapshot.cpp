#include "db/snapshot.h"

#include <sqlite3.h>

#include "util/files.h"
#include "util/utf8_path.h"

namespace tf::db {

namespace fs = std::filesystem;

namespace {

// A connection closed on every way out.
struct Connection {
  sqlite3* handle = nullptr;
  ~Connection() { sqlite3_close_v2(handle); }
  Result<void> open(const fs::path& path, int flags) {
    const std::string name = textOf(path);  // SQLite takes UTF-8 names everywhere
    if (sqlite3_open_v2(name.c_str(), &handle, flags, nullptr) == SQLITE_OK) return {};
    return failure();
  }
  Result<void> exec(const char* sql) {
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
    return failure();
  }
  Result<void> failure() const { return fail(handle ? sqlite3_errmsg(handle) : "out of memory"); }
};

// Removes the file, and the journal SQLite may leave beside it, on every way
// out.
struct TemporaryFile {
  fs::path path;
  ~TemporaryFile() {
    std::error_code ec;
    fs::remove(path, ec);
    fs::path journal = path;
    journal += "-journal";
    fs::remove(journal, ec);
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

Result<std::string> snapshotBytes(const fs::path& path) {
  Connection source;
  // Opened for writing, as the station's own connection is: the last
  // connection to close folds the log into the file.
  TF_TRY(source.open(path, SQLITE_OPEN_READWRITE));
  // Only the brief locks of a writer or a checkpointer are waited for.
  sqlite3_busy_timeout(source.handle, 5000);
  // The read transaction, begun here where the busy timeout applies, is the
  // one the backup reads in: one committed state from the first page to the
  // last.
  TF_TRY(source.exec("BEGIN; SELECT count(*) FROM sqlite_master"));

  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  TemporaryFile copy{temporaryName(folder, ".snapshot-")};
  {
    Connection target;
    TF_TRY(target.open(copy.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    // The copy is read once and removed: no journal, no flushes.
    TF_TRY(target.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
    TF_TRY(copyPages(source, target));
  }
  (void)source.exec("COMMIT");
  return readWholeFile(copy.path);
}

}  // namespace tf::db
