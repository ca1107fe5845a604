// A thin layer over one SQLite connection: open, run statements with bound
// values, read rows, transactions. Statements are prepared once and kept, so
// a statement that runs often costs one reset per run. The database's own
// error texts pass through unchanged. Failed statements and statements that
// take 200 ms or more are reported on the console.
//
// Not thread-safe: the owner serialises every use (the request lock).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "db/checkpointer.h"
#include "util/error.h"

namespace tf::db {

struct Blob {
  std::string_view bytes;
};

struct Null {};

// A value bound to a statement parameter.
using Value = std::variant<Null, int64_t, double, std::string_view, Blob>;

// One result row, valid only inside the row callback.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  int columnCount() const { return sqlite3_column_count(stmt_); }
  std::string_view columnName(int i) const { return sqlite3_column_name(stmt_, i); }
  bool isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
  int64_t int64(int i) const { return sqlite3_column_int64(stmt_, i); }
  double real(int i) const { return sqlite3_column_double(stmt_, i); }
  // The column as text; NULL reads as the empty text. One look-up of the
  // column for its length and, unless empty, its text: whole-table lists
  // read millions of columns, many of them empty. The value is used on the
  // connection's own thread only, as everything here is.
  std::string_view text(int i) const {
    sqlite3_value* value = sqlite3_column_value(stmt_, i);
    const int size = sqlite3_value_bytes(value);
    if (size == 0) return {};
    return {reinterpret_cast<const char*>(sqlite3_value_text(value)), static_cast<size_t>(size)};
  }
  std::string_view blob(int i) const;

 private:
  sqlite3_stmt* stmt_;
};

using RowFn = std::function<void(const Row&)>;

class Database {
 public:
  // Opens (creating when missing) the database file. An empty path opens a
  // private temporary database. A failed open still gives a Database: its
  // statements fail with the open error, and openError() tells it.
  static Database open(const std::string& path, bool readOnly = false);

  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  const std::string& path() const { return path_; }
  // The failure of the open, or none.
  const Result<void>& openResult() const { return openResult_; }

  // Runs one statement with the values bound to its parameters in order.
  Result<void> run(std::string_view sql, std::span<const Value> params = {});
  Result<void> run(std::string_view sql, std::initializer_list<Value> params) {
    return run(sql, std::span<const Value>(params.begin(), params.size()));
  }
  // Runs a query and calls onRow for every row.
  Result<void> query(std::string_view sql, std::span<const Value> params, const RowFn& onRow);
  Result<void> query(std::string_view sql, std::initializer_list<Value> params,
                     const RowFn& onRow) {
    return query(sql, std::span<const Value>(params.begin(), params.size()), onRow);
  }
  // Runs text that may hold several statements and takes no parameters.
  Result<void> exec(std::string_view sql);

  int64_t lastInsertRowid() const;
  int64_t changes() const;

  Result<void> begin() { return exec("BEGIN"); }
  Result<void> commit() { return exec("COMMIT"); }
  Result<void> rollback() { return exec("ROLLBACK"); }

  // Switches the database to a write-ahead log and leaves its checkpoints
  // to a Checkpointer, so a commit costs one flush of the log rather than
  // flushes of a journal and the file. Every commit is durable (it survives
  // a power cut) unless made under RelaxedCommits. The log is folded into
  // the file when the last connection closes. A database that refuses (a
  // private temporary one) keeps its journal and checkpoints as before.
  void useWriteAheadLog();

  // While it lives, commits are not flushed to disk one by one: they
  // survive a crash of the program at once and a power cut after the next
  // checkpoint or durable commit (about a second). For the steady stream
  // of device reads, whose commits would otherwise wait for the disk while
  // holding the request lock.
  class RelaxedCommits {
   public:
    explicit RelaxedCommits(Database& db);
    ~RelaxedCommits();
    RelaxedCommits(const RelaxedCommits&) = delete;
    RelaxedCommits& operator=(const RelaxedCommits&) = delete;

   private:
    Database* db_;
  };

  // While it lives, the connection's page cache holds at most `kibibytes`
  // (freeing what it holds beyond); then the size it had comes back. For a
  // large write that touches each page about once, which a small cache
  // serves as fast as a large one.
  class SmallerCache {
   public:
    SmallerCache(Database& db, int kibibytes);
    ~SmallerCache();
    SmallerCache(const SmallerCache&) = delete;
    SmallerCache& operator=(const SmallerCache&) = delete;

   private:
    Database* db_;
    int64_t before_ = 0;  // as PRAGMA cache_size gives it
  };

  // Folds the whole write-ahead log into the database file and empties the
  // log, so the file alone holds every commit (for a copy of the file, or to
  // give space back after VACUUM). Waits for the checkpointer's fold, if one
  // runs. Nothing to do for a database without a log.
  Result<void> foldLog();

  // Whether a transaction is open on this connection (its changes are not
  // yet seen by other connections).
  bool inTransaction() const;

  // A second, read-only connection to the same file, for reading beside
  // this one on another thread (a long list read in two parts at once).
  // Opened on first use and kept until this connection closes; null for a
  // private temporary database or when it does not open. What it reads is
  // what this connection reads only while no transaction is open here and
  // no write can come in between: the owner uses it under the same lock.
  Database* reader();

  // A read-only connection of its own that reads the database as it is at
  // this moment, whatever is committed after: a read transaction is opened
  // on it at once and kept until it closes. It may be used on another thread
  // and outlive this connection. It reads what this connection reads only
  // while no transaction is open here. Fails for a private temporary
  // database.
  Result<Database> openView() const;

  // How many statements are kept prepared (for tests and diagnostics).
  size_t preparedStatementCount() const { return statements_.size(); }

  // A short description of the handle for debug lines.
  std::string describe() const;

 private:
  Database() = default;
  Result<sqlite3_stmt*> prepared(std::string_view sql);
  Result<void> step(std::string_view sql, sqlite3_stmt* stmt, std::span<const Value> params,
                    const RowFn* onRow);
  void close();

  sqlite3* handle_ = nullptr;
  std::string path_;
  Result<void> openResult_;
  // Looked up by the statement's text as given, without a copy of it (a
  // multi-row insert's text runs to tens of kilobytes).
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
  std::unique_ptr<Checkpointer> checkpointer_;
  std::unique_ptr<Database> reader_;
};

// Rolls back on destruction unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Database& db);
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<void> commit();

 private:
  explicit Transaction(Database& db) : db_(&db) {}
  Database* db_;
};

}  // namespace tf::db
