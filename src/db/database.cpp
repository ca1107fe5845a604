#include "db/database.h"

#include <chrono>
#include <cstdio>

#include "util/console.h"

namespace tf::db {

namespace {

constexpr auto kSlowStatement = std::chrono::milliseconds(200);
// Statements whose text is built at run time (filters, multi-row inserts)
// could fill the cache without end; past this many it starts afresh.
constexpr size_t kMaxCachedStatements = 256;

// Call it straight after the failing call, since the next call on the connection may replace the
// message. A null handle means SQLite could not even allocate the connection.
Result<void> databaseError(sqlite3* handle) {
  return fail(handle ? sqlite3_errmsg(handle) : "out of memory");
}

void reportFailure(std::string_view sql, const Error& error) {
  std::string text = "sql error: ";
  text.append(error.message).append(" [").append(sql).append("]");
  console::line(text);
}

void reportIfSlow(std::string_view sql, std::chrono::steady_clock::time_point started) {
  auto took = std::chrono::steady_clock::now() - started;
  if (took < kSlowStatement) return;
  auto ms = std::chrono::duration<double, std::milli>(took).count();
  char head[64];
  std::snprintf(head, sizeof head, "SLOW SQL >= 200ms [%.3fms] ", ms);
  console::line(std::string(head).append(sql));
}

}  // namespace

// The view points into SQLite's memory and lasts until the statement moves on. NULL and a
// zero-length blob both come back as a null pointer, hence as an empty view.
std::string_view Row::blob(int i) const {
  auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  return bytes ? std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, i)))
               : std::string_view();
}

Database Database::open(const std::string& path, bool readOnly) {
  Database db;
  db.path_ = path;
  // The request lock serialises every use of a connection, so SQLite's own
  // lock around each call is left out.
  const int access = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &db.handle_, access | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The message lives in the handle, so it is taken before close() frees it.
    db.openResult_ = databaseError(db.handle_);
    db.close();
    return db;
  }
  // With extended codes off, variants of a code arrive as the plain one, which lets foldWritten()
  // compare with SQLITE_BUSY directly.
  sqlite3_extended_result_codes(db.handle_, 0);
  sqlite3_busy_timeout(db.handle_, 5000);
  // Reads go through SQLite's page cache, not a map of the file: a map keeps
  // every page a whole-table list touched resident in the process (70 MB of
  // a 100,000-participant event), and reading through the cache costs the
  // lists no measurable time.
  sqlite3_exec(db.handle_, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
  return db;
}

Database::Database(Database&& other) noexcept
    : handle_(other.handle_),
      path_(std::move(other.path_)),
      openResult_(std::move(other.openResult_)),
      statements_(std::move(other.statements_)),
      checkpointer_(std::move(other.checkpointer_)),
      reader_(std::move(other.reader_)) {
  // The moved-from object must own nothing, or its destructor would close this connection and
  // finalize these statements a second time. A moved-from map is not guaranteed to be empty, hence
  // the clear.
  other.handle_ = nullptr;
  other.statements_.clear();
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    openResult_ = std::move(other.openResult_);
    statements_ = std::move(other.statements_);
    checkpointer_ = std::move(other.checkpointer_);
    reader_ = std::move(other.reader_);
    other.handle_ = nullptr;
    other.statements_.clear();
  }
  return *this;
}

Database::~Database() {
  close();
}

void Database::close() {
  // The reader's and the checkpointer's connections close first, so that
  // this one, the last, folds the log into the file.
  reader_.reset();
  checkpointer_.reset();
  // sqlite3_close_v2 leaves a connection half alive while statements remain on it, so they are
  // finalized first. Running close() twice is harmless, as everything is emptied or nulled here.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  statements_.clear();
  if (handle_) sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

void Database::useWriteAheadLog() {
  if (!handle_ || !openResult_ || path_.empty()) return;
  sqlite3_stmt* stmt = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(handle_, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  if (mode != "wal") return;
  sqlite3_exec(handle_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  checkpointer_ = std::make_unique<Checkpointer>(path_);
  // SQLite's automatic checkpoints are turned off only once the thread runs; otherwise nothing
  // would fold the log and it would keep growing.
  if (checkpointer_->running())
    sqlite3_exec(handle_, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
  else
    checkpointer_.reset();
}

Result<void> Database::foldLog() {
  if (!handle_) return fail("database not open");
  int logFrames = 0, folded = 0;
  int rc =
      sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &folded);
  if (rc != SQLITE_OK) return fail(sqlite3_errmsg(handle_));
  // Without a log both counts are -1 and the call succeeds. With a log of 120 frames of which 80
  // were folded, the file does not yet hold every commit, so this is an error.
  if (logFrames > 0 && folded < logFrames) return fail("database is locked");
  return {};
}

// Without a checkpointer db_ is null and both ends do nothing. Create and destroy it outside a
// transaction, as SQLite does not change this setting inside one. Do not nest two on one database:
// the end of the inner one brings back FULL while the outer still lives. The Database must outlive
// it and not be moved meanwhile.
Database::RelaxedCommits::RelaxedCommits(Database& db)
    : db_(db.checkpointer_ && db.handle_ ? &db : nullptr) {
  if (db_) sqlite3_exec(db_->handle_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

Database::RelaxedCommits::~RelaxedCommits() {
  if (db_) sqlite3_exec(db_->handle_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
}

Database::SmallerCache::SmallerCache(Database& db, int kibibytes)
    : db_(db.handle_ ? &db : nullptr) {
  if (!db_) return;
  sqlite3_stmt* stmt = nullptr;
  bool read =
      sqlite3_prepare_v2(db_->handle_, "PRAGMA cache_size", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW;
  if (read) before_ = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  if (!read) {
    db_ = nullptr;
    return;
  }
  const std::string pragma = "PRAGMA cache_size=" + std::to_string(-int64_t{kibibytes});
  sqlite3_exec(db_->handle_, pragma.c_str(), nullptr, nullptr, nullptr);
}

Database::SmallerCache::~SmallerCache() {
  if (!db_) return;
  const std::string pragma = "PRAGMA cache_size=" + std::to_string(before_);
  sqlite3_exec(db_->handle_, pragma.c_str(), nullptr, nullptr, nullptr);
}

Result<sqlite3_stmt*> Database::prepared(std::string_view sql) {
  if (!openResult_) return std::unexpected(openResult_.error());
  if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    auto error = databaseError(handle_);
    sqlite3_finalize(stmt);
    reportFailure(sql, error.error());
    return std::unexpected(error.error());
  }
  if (statements_.size() >= kMaxCachedStatements) {
    // A statement still being stepped (an outer query) stays.
    std::erase_if(statements_, [](auto& entry) {
      if (sqlite3_stmt_busy(entry.second)) return false;
      sqlite3_finalize(entry.second);
      return true;
    });
  }
  statements_.emplace(std::string(sql), stmt);
  return stmt;
}

Result<void> Database::step(std::string_view sql, sqlite3_stmt* stmt, std::span<const Value> params,
                            const RowFn* onRow) {
  auto started = std::chrono::steady_clock::now();
  // Runs on every way out, errors included. The reset ends the statement's hold on the database
  // and readies it for reuse; clearing the bindings drops pointers to the caller's texts and
  // blobs, which are bound without copying and need to live only until then.
  struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit() {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  } resetOnExit{stmt};

  for (size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] goes to parameter 1.
    int index = static_cast<int>(i + 1);
    int rc = std::visit(
        [&](const auto& v) -> int {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, Null>) {
            return sqlite3_bind_null(stmt, index);
          } else if constexpr (std::is_same_v<V, int64_t>) {
            return sqlite3_bind_int64(stmt, index, v);
          } else if constexpr (std::is_same_v<V, double>) {
            return sqlite3_bind_double(stmt, index, v);
          } else if constexpr (std::is_same_v<V, std::string_view>) {
            // A text without data (a default one) is still the empty text:
            // SQLite would take the null pointer for NULL.
            return sqlite3_bind_text64(stmt, index, v.data() ? v.data() : "", v.size(),
                                       SQLITE_STATIC, SQLITE_UTF8);
          } else {
            return sqlite3_bind_blob64(stmt, index, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
          }
        },
        params[i]);
    if (rc != SQLITE_OK) {
      auto error = databaseError(handle_);
      reportFailure(sql, error.error());
      return error;
    }
  }

  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      if (onRow) (*onRow)(Row(stmt));
      continue;
    }
    if (rc == SQLITE_DONE) break;
    auto error = databaseError(handle_);
    reportFailure(sql, error.error());
    return error;
  }
  // The time includes the row callbacks, so a slow onRow can make a quick query show up here. A
  // failed statement has already returned and is reported as a failure only.
  reportIfSlow(sql, started);
  return {};
}

Result<void> Database::run(std::string_view sql, std::span<const Value> params) {
  auto stmt = TF_TRY(prepared(sql));
  return step(sql, stmt, params, nullptr);
}

// onRow may run other statements on this database, but not the same text: the cache would hand
// back the very statement being stepped here.
Result<void> Database::query(std::string_view sql, std::span<const Value> params,
                             const RowFn& onRow) {
  auto stmt = TF_TRY(prepared(sql));
  return step(sql, stmt, params, &onRow);
}

Result<void> Database::exec(std::string_view sql) {
  if (!openResult_) return openResult_;
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  std::string text(sql);
  auto started = std::chrono::steady_clock::now();
  if (sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    auto error = databaseError(handle_);
    reportFailure(sql, error.error());
    return error;
  }
  reportIfSlow(sql, started);
  return {};
}

int64_t Database::lastInsertRowid() const {
  return handle_ ? sqlite3_last_insert_rowid(handle_) : 0;
}

int64_t Database::changes() const {
  return handle_ ? sqlite3_changes64(handle_) : 0;
}

bool Database::inTransaction() const {
  // SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, also when it
  // rolls back by itself after a serious error.
  return handle_ && sqlite3_get_autocommit(handle_) == 0;
}

Database* Database::reader() {
  if (!reader_ && handle_ && openResult_ && !path_.empty()) {
    auto opened = std::make_unique<Database>(open(path_, true));
    // A failed open is not kept, so the next call tries again.
    if (!opened->openResult_) return nullptr;
    reader_ = std::move(opened);
  }
  return reader_.get();
}

Result<Database> Database::openView() const {
  if (!openResult_) return std::unexpected(openResult_.error());
  if (path_.empty()) return fail("a private temporary database has no views");
  Database view = open(path_, true);
  TF_TRY(view.openResult_);
  // A view reads a table once through: a small cache serves it as well as
  // a large one, and a short-lived connection's cache is fresh memory.
  TF_TRY(view.exec("PRAGMA cache_size=-256"));
  // A plain BEGIN takes no snapshot yet, hence the read that follows. Nothing here commits, so the
  // snapshot holds until the view closes.
  TF_TRY(view.begin());
  // The transaction takes its picture of the database at its first read.
  TF_TRY(view.query("SELECT count(*) FROM sqlite_master", {}, [](const Row&) {}));
  return view;
}

std::string Database::describe() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(handle_));
  std::string text = "&{path:";
  text.append(path_).append(" handle:").append(address);
  if (!openResult_) text.append(" error:").append(openResult_.error().message);
  return text.append("}");
}

Result<Transaction> Transaction::begin(Database& db) {
  TF_TRY(db.begin());
  return Transaction(db);
}

Transaction::~Transaction() {
  // A failure SQLite could not undo statement by statement (a full disk, an
  // I/O error) has rolled the transaction back already.
  if (db_ && db_->inTransaction()) (void)db_->rollback();
}

Result<void> Transaction::commit() {
  Database* db = db_;
  // Cleared first so that the destructor does not roll back again; call commit() only once. A
  // failed COMMIT, such as one that finds the database busy, can leave the transaction open, so it
  // is rolled back here and the caller gets the commit's error.
  db_ = nullptr;
  auto committed = db->commit();
  if (!committed) (void)db->rollback();
  return committed;
}

}  // namespace tf::db
