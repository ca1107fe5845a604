#include "db/database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/station.h"

namespace tf::db {
namespace {

TEST(Database, RunsStatementsWithBoundValues) {
  auto db = Database::open("");
  ASSERT_TRUE(db.openResult());
  ASSERT_TRUE(db.exec("CREATE TABLE t (id integer, name text, body blob, PRIMARY KEY (id))"));
  std::string name = "x'); DROP TABLE t; --";
  ASSERT_TRUE(db.run("INSERT INTO t (name, body) VALUES (?, ?)",
                     {std::string_view(name), Blob{std::string_view("\0\1", 2)}}));
  EXPECT_EQ(db.lastInsertRowid(), 1);
  std::string read;
  size_t blobSize = 0;
  ASSERT_TRUE(db.query("SELECT name, body FROM t WHERE id = ?", {int64_t{1}}, [&](const Row& row) {
    read = row.text(0);
    blobSize = row.blob(1).size();
  }));
  EXPECT_EQ(read, name);
  EXPECT_EQ(blobSize, 2u);
  // An empty text is the empty text, whether or not its view has data.
  for (std::string_view empty : {std::string_view(), std::string_view(name).substr(0, 0)}) {
    std::string type;
    ASSERT_TRUE(db.query("SELECT typeof(?)", {empty}, [&](const Row& row) { type = row.text(0); }));
    EXPECT_EQ(type, "text");
  }
}

TEST(Database, ErrorsAreTheDatabaseOwnTexts) {
  auto db = Database::open("");
  auto missing = db.run("SELECT * FROM nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "no such table: nowhere");
  ASSERT_TRUE(db.exec("CREATE TABLE t (bib text UNIQUE)"));
  ASSERT_TRUE(db.run("INSERT INTO t VALUES (?)", {std::string_view("A1")}));
  auto twice = db.run("INSERT INTO t VALUES (?)", {std::string_view("A1")});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "UNIQUE constraint failed: t.bib");
}

TEST(Database, FailedOpenKeepsReportingItsError) {
  auto db = Database::open("/nonexistent-folder/x/event.zdb");
  ASSERT_FALSE(db.openResult());
  EXPECT_EQ(db.openResult().error().message, "unable to open database file");
  auto later = db.run("SELECT 1");
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().message, "unable to open database file");
}

TEST(Database, TransactionRollsBackUnlessCommitted) {
  auto db = Database::open("");
  ASSERT_TRUE(db.exec("CREATE TABLE t (v integer)"));
  {
    auto tx = Transaction::begin(db);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db.run("INSERT INTO t VALUES (1)"));
  }
  {
    auto tx = Transaction::begin(db);
    ASSERT_TRUE(db.run("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->commit());
  }
  std::vector<int64_t> values;
  ASSERT_TRUE(db.query("SELECT v FROM t", {}, [&](const Row& r) { values.push_back(r.int64(0)); }));
  EXPECT_EQ(values, std::vector<int64_t>{2});
}

TEST(Database, ManyDistinctStatementsDoNotBreakARunningQuery) {
  auto db = Database::open("");
  ASSERT_TRUE(db.exec("CREATE TABLE t (v integer)"));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(db.run("INSERT INTO t VALUES (?)", {int64_t{i}}));
  int rows = 0;
  // Each inner statement has its own text, so the statement cache overflows
  // while the outer query is still being read.
  ASSERT_TRUE(db.query("SELECT v FROM t", {}, [&](const Row& row) {
    for (int k = 0; k < 60; ++k)
      ASSERT_TRUE(db.run("SELECT " + std::to_string(row.int64(0) * 100 + k)));
    ++rows;
  }));
  EXPECT_EQ(rows, 10);
}

}  // namespace
}  // namespace tf::db

namespace tf::db {
namespace {

// The event file with a write-ahead log: what is committed is readable by
// another connection at once, and lands in the file itself when closed.
TEST(Database, WriteAheadLogIsFoldedIntoTheFileOnClose) {
  test::TempDir dir;  // outlives every connection below: Windows keeps a folder with an open file
  const std::string path = (dir.path() / "event.zdb").string();
  {
    auto db = Database::open(path);
    db.useWriteAheadLog();
    std::string mode;
    ASSERT_TRUE(db.query("PRAGMA journal_mode", {}, [&](const Row& row) { mode = row.text(0); }));
    EXPECT_EQ(mode, "wal");
    // Commits are flushed to disk one by one, except under RelaxedCommits.
    auto synchronous = [&db] {
      int64_t level = -1;
      EXPECT_TRUE(
          db.query("PRAGMA synchronous", {}, [&](const Row& row) { level = row.int64(0); }));
      return level;
    };
    EXPECT_EQ(synchronous(), 2);
    {
      Database::RelaxedCommits relaxed(db);
      EXPECT_EQ(synchronous(), 1);
    }
    EXPECT_EQ(synchronous(), 2);
    ASSERT_TRUE(db.exec("CREATE TABLE t (v integer)"));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(db.run("INSERT INTO t VALUES (?)", {int64_t{i}}));
    auto reader = Database::open(path);
    int64_t count = 0;
    ASSERT_TRUE(
        reader.query("SELECT count(*) FROM t", {}, [&](const Row& row) { count = row.int64(0); }));
    EXPECT_EQ(count, 200);
  }
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  auto again = Database::open(path);
  int64_t count = 0;
  ASSERT_TRUE(
      again.query("SELECT count(*) FROM t", {}, [&](const Row& row) { count = row.int64(0); }));
  EXPECT_EQ(count, 200);

  auto memory = Database::open("");
  memory.useWriteAheadLog();  // refused quietly: keeps working
  EXPECT_TRUE(memory.exec("CREATE TABLE t (v integer)"));
}

// While the event file stays open, what is committed is folded from the log
// into the file itself within a few seconds, so the log does not grow with
// every write and reads come from the file.
TEST(Database, WriteAheadLogIsFoldedWhileOpen) {
  test::TempDir dir;
  const std::string path = (dir.path() / "event.zdb").string();
  {
    auto db = Database::open(path);
    db.useWriteAheadLog();
    ASSERT_TRUE(db.exec("CREATE TABLE t (v blob)"));
    auto transaction = Transaction::begin(db);
    ASSERT_TRUE(transaction);
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(db.run("INSERT INTO t VALUES (randomblob(1000))"));
    ASSERT_TRUE(transaction->commit());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::file_size(path) < 500 * 1000 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(std::filesystem::file_size(path), 500u * 1000u);
  }
}

// A smaller page cache lasts as long as its holder; the size set before,
// whatever it was, comes back.
TEST(Database, ASmallerCacheGivesBackTheSizeSetBefore) {
  test::TempDir dir;
  auto db = Database::open((dir.path() / "event.zdb").string());
  auto cacheSize = [&] {
    int64_t size = 0;
    EXPECT_TRUE(db.query("PRAGMA cache_size", {}, [&](const Row& row) { size = row.int64(0); }));
    return size;
  };
  for (const char* before : {"PRAGMA cache_size=-3000", "PRAGMA cache_size=700"}) {
    ASSERT_TRUE(db.exec(before));
    const int64_t size = cacheSize();
    {
      Database::SmallerCache smaller(db, 512);
      EXPECT_EQ(cacheSize(), -512);
      ASSERT_TRUE(db.run("CREATE TABLE IF NOT EXISTS t (v blob)"));
      ASSERT_TRUE(db.run("INSERT INTO t VALUES (randomblob(100000))"));
    }
    EXPECT_EQ(cacheSize(), size);
  }
}

}  // namespace
}  // namespace tf::db
