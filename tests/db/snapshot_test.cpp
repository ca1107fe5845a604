#include "db/snapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/station.h"
#include "util/files.h"

namespace tf::db {
namespace {

// A raw connection, so that each case sets its own journal and folding.
struct Raw {
  sqlite3* handle = nullptr;
  explicit Raw(const std::string& path) {
    sqlite3_open(path.c_str(), &handle);
    // A copy's own connection may be closing meanwhile, on its thread, and
    // holds the file's locks briefly as it does.
    sqlite3_busy_timeout(handle, 5000);
  }
  ~Raw() { sqlite3_close(handle); }
  void exec(const std::string& sql) const {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  int64_t count(const std::string& table) const { return number("SELECT count(*) FROM " + table); }
  // The first column of the first row, -1 without one.
  int64_t number(const std::string& sql) const {
    return text(sql).empty() ? -1 : std::stoll(text(sql));
  }
  std::string text(const std::string& sql) const {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr);
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
  }
};

// The copy SQLite's backup API writes into a new file, as the download
// made it before: the form every snapshot must keep, byte for byte.
std::string backupFileOf(const std::string& path, const std::filesystem::path& target) {
  Raw source(path);
  Raw copy(target.string());
  copy.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  sqlite3_backup* backup = sqlite3_backup_init(copy.handle, "main", source.handle, "main");
  EXPECT_NE(backup, nullptr);
  EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
  EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK);
  return readWholeFile(target).value_or("");
}

// The bytes of a copy as a reader sees them while it is being made, from
// the first stretch given out to the end; a failure as "failed: why".
std::string streamedCopy(Snapshot& snapshot) {
  std::string out;
  for (;;) {
    auto next = snapshot.bytesFrom(out.size());
    if (!next) return "failed: " + next.error().message;
    if (next->empty()) return out;
    // A reader takes what it is given in pieces of its own.
    out.append(next->substr(0, 1 << 16));
  }
}

struct Case {
  const char* name;
  const char* journal;  // the event file's journal mode
  int pageSize;
  int rows;  // of 1,000 bytes each
  bool tables = true;
};

TEST(Snapshot, IsTheFileTheBackupApiWritesWithTheCommitsInTheLog) {
  const Case cases[] = {
      {"log", "WAL", 4096, 300},
      {"journal", "DELETE", 4096, 300},
      {"small pages", "WAL", 1024, 300},
      {"large pages", "WAL", 65536, 300},
      {"several megabytes", "WAL", 4096, 5000},
      {"empty", "WAL", 4096, 0},
      {"one page", "WAL", 4096, 0, false},
      {"one page without a log", "DELETE", 1024, 0, false},
      {"tens of megabytes in the log", "WAL", 4096, 15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = (dir.path() / "event.zdb").string();
    Raw station(path);
    station.exec("PRAGMA page_size=" + std::to_string(c.pageSize) +
                 "; PRAGMA journal_mode=" + c.journal + "; PRAGMA wal_autocheckpoint=0");
    if (!c.tables) {
      // Page 1 alone: a header and an empty schema.
      station.exec("PRAGMA user_version=7");
      auto snapshot = snapshotOf(path);
      ASSERT_TRUE(snapshot) << snapshot.error().message;
      const std::string expected = backupFileOf(path, dir.path() / "backup.zdb");
      EXPECT_EQ(expected.size(), static_cast<size_t>(c.pageSize));
      EXPECT_TRUE(streamedCopy(**snapshot) == expected);
      continue;
    }
    station.exec("CREATE TABLE t (v blob); CREATE INDEX t_v ON t (v); CREATE TABLE u (w text)");
    station.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // Left in the log (in WAL mode): nothing folds them into the file.
    station.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(c.rows) + ") INSERT INTO t SELECT randomblob(1000) FROM n WHERE " +
                 std::to_string(c.rows) + " > 0");
    station.exec("DELETE FROM t WHERE rowid % 7 = 0; CREATE TABLE later (x)");

    auto snapshot = snapshotOf(path);
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    const std::string expected = backupFileOf(path, dir.path() / "backup.zdb");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ((*snapshot)->size(), expected.size());
    // Read while it is made, and whole once it is.
    const std::string streamed = streamedCopy(**snapshot);
    EXPECT_TRUE(streamed == expected) << streamed.size() << " bytes against " << expected.size()
                                      << ": " << streamed.substr(0, 80);
    auto whole = (*snapshot)->bytes();
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_TRUE(*whole == expected);

    // The bytes alone, without the log, hold every commit.
    {
      std::ofstream(dir.path() / "copy.zdb", std::ios::binary)
          .write(streamed.data(), static_cast<std::streamsize>(streamed.size()));
      Raw copy((dir.path() / "copy.zdb").string());
      EXPECT_EQ(copy.count("t"), c.rows - c.rows / 7);
      EXPECT_EQ(copy.count("later"), 0);
    }
  }
}

// The bytes of a copy, read while it is made, as a file of their own in
// `dir`.
std::string writtenCopy(Snapshot& snapshot, const std::filesystem::path& dir) {
  const auto file = dir / "copy.zdb";
  std::filesystem::remove(file);
  const std::string bytes = streamedCopy(snapshot);
  EXPECT_EQ(bytes.size(), snapshot.size()) << bytes.substr(0, 80);
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

// Copies taken while another connection commits and folds its log into the
// file after every commit: each copy is one committed state. Every commit k
// rewrites the rows of one tenth of the table (id % 10 == k % 10), spread
// over the whole file, with its number; a copy that mixed pages of two
// states shows a tenth with two numbers, or a broken file.
TEST(Snapshot, ACopyTakenWhileTheFileIsWrittenAndFoldedIsOneCommittedState) {
  test::TempDir dir;
  const std::string path = (dir.path() / "event.zdb").string();
  Raw station(path);
  station.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
  station.exec(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, k INTEGER, v BLOB); "
      "CREATE TABLE ledger (k INTEGER); INSERT INTO ledger VALUES (0)");
  station.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO t SELECT i, 0, randomblob(1500) FROM n");
  station.exec("PRAGMA wal_checkpoint(TRUNCATE)");

  std::atomic<bool> stop = false;
  std::atomic<int64_t> commits = 0;
  std::atomic<bool> writerFailed = false;
  std::thread writer([&] {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    // Commits without flushes: what is copied is what matters, not the disk.
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    for (int64_t k = 1; !stop; ++k) {
      const std::string sql = "BEGIN; UPDATE t SET k = " + std::to_string(k) +
                              ", v = randomblob(1500) WHERE id % 10 = " + std::to_string(k % 10) +
                              "; UPDATE ledger SET k = " + std::to_string(k) +
                              "; COMMIT; PRAGMA wal_checkpoint(PASSIVE)";
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        writerFailed = true;
        break;
      }
      commits = k;
    }
    sqlite3_close(db);
  });

  int64_t lastSeen = -1;
  for (int round = 0; round < 12 && !writerFailed; ++round) {
    // Each copy comes after at least one more commit.
    const int64_t before = commits;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (commits == before && !writerFailed && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    auto snapshot = snapshotOf(path);
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    Raw copy(writtenCopy(**snapshot, dir.path()));
    EXPECT_EQ(copy.text("PRAGMA integrity_check"), "ok") << "round " << round;
    const int64_t k = copy.number("SELECT k FROM ledger");
    EXPECT_GE(k, lastSeen);
    lastSeen = k;
    // Every tenth holds one number: that of the last commit that wrote it
    // (tenth:numbers:number, the tenths in order).
    std::string expected;
    for (int64_t tenth = 0; tenth < 10; ++tenth) {
      const int64_t last = std::max<int64_t>(0, k - ((k - tenth) % 10 + 10) % 10);
      expected += (tenth ? "," : "") + std::to_string(tenth) + ":1:" + std::to_string(last);
    }
    EXPECT_EQ(copy.text("SELECT group_concat(tenth || ':' || numbers || ':' || number, ',') FROM "
                        "(SELECT id % 10 AS tenth, count(DISTINCT k) AS numbers, max(k) AS number "
                        "FROM t GROUP BY tenth ORDER BY tenth)"),
              expected)
        << "round " << round;
  }
  stop = true;
  writer.join();
  EXPECT_FALSE(writerFailed);
  EXPECT_GT(lastSeen, 0);
}

// A copy made when no other connection has the file open (a station that
// stopped without folding its log): the copy holds the log's commits, and
// the copy's connection, the last to close, folds the log into the file.
TEST(Snapshot, TheOnlyConnectionToTheFileFoldsItsLogAsItCloses) {
  test::TempDir dir, image;
  const auto path = dir.path() / "event.zdb";
  {
    Raw station(path.string());
    station.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
    station.exec("CREATE TABLE t (v blob)");
    station.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    station.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO t SELECT randomblob(1000) FROM n");
    // The files as a station leaves them when it stops at once.
    for (const char* suffix : {"", "-wal"})
      std::filesystem::copy_file(path.string() + suffix,
                                 image.path() / ("event.zdb" + std::string(suffix)));
  }
  const auto stopped = image.path() / "event.zdb";
  auto snapshot = snapshotOf(stopped);
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  auto whole = (*snapshot)->bytes();
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_FALSE(std::filesystem::exists(stopped.string() + "-wal"));
  EXPECT_EQ(Raw(writtenCopy(**snapshot, dir.path())).count("t"), 2000);
  EXPECT_EQ(Raw(stopped.string()).count("t"), 2000);
  EXPECT_TRUE(*whole == backupFileOf(stopped.string(), dir.path() / "backup.zdb"));
}

// A copy let go while it is still being made (its client went away) stops
// and leaves nothing behind: the file is written and copied again as before.
TEST(Snapshot, ACopyLetGoHalfwayLeavesTheFileAsItWas) {
  test::TempDir dir;
  const std::string path = (dir.path() / "event.zdb").string();
  Raw station(path);
  station.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t (v blob)");
  station.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO t SELECT randomblob(2000) FROM n");
  for (int round = 0; round < 5; ++round) {
    auto snapshot = snapshotOf(path);
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    auto first = (*snapshot)->bytesFrom(0);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(first->starts_with("SQLite format 3"));
  }
  station.exec("INSERT INTO t VALUES (randomblob(10))");
  auto snapshot = snapshotOf(path);
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  Raw copy(writtenCopy(**snapshot, dir.path()));
  EXPECT_EQ(copy.count("t"), 20001);
}

TEST(Snapshot, AMissingFileIsAnError) {
  test::TempDir dir;
  auto snapshot = snapshotOf(dir.path() / "missing.zdb");
  ASSERT_FALSE(snapshot);
  EXPECT_EQ(snapshot.error().message, "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.zdb"));
}

}  // namespace
}  // namespace tf::db
