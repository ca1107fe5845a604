#include "db/snapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "support/station.h"
#include "util/files.h"

namespace tf::db {
namespace {

// A raw connection, so that each case sets its own journal and folding.
struct Raw {
  sqlite3* handle = nullptr;
  explicit Raw(const std::string& path) { sqlite3_open(path.c_str(), &handle); }
  ~Raw() { sqlite3_close(handle); }
  void exec(const std::string& sql) const {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  int64_t count(const std::string& table) const {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, ("SELECT count(*) FROM " + table).c_str(), -1, &statement, nullptr);
    int64_t n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return n;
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

struct Case {
  const char* name;
  const char* journal;  // the event file's journal mode
  int pageSize;
  int rows;  // of 1,000 bytes each
};

TEST(Snapshot, IsTheFileTheBackupApiWritesWithTheCommitsInTheLog) {
  const Case cases[] = {
      {"log", "WAL", 4096, 300},
      {"journal", "DELETE", 4096, 300},
      {"small pages", "WAL", 1024, 300},
      {"large pages", "WAL", 65536, 300},
      {"several megabytes", "WAL", 4096, 5000},
      {"empty", "WAL", 4096, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = (dir.path() / "event.zdb").string();
    Raw station(path);
    station.exec("PRAGMA page_size=" + std::to_string(c.pageSize) +
                 "; PRAGMA journal_mode=" + c.journal + "; PRAGMA wal_autocheckpoint=0");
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
    EXPECT_TRUE(snapshot->bytes() == expected)
        << snapshot->bytes().size() << " bytes against " << expected.size();

    // The bytes alone, without the log, hold every commit.
    {
      std::ofstream(dir.path() / "copy.zdb", std::ios::binary)
          .write(snapshot->bytes().data(), static_cast<std::streamsize>(snapshot->bytes().size()));
      Raw copy((dir.path() / "copy.zdb").string());
      EXPECT_EQ(copy.count("t"), c.rows - c.rows / 7);
      EXPECT_EQ(copy.count("later"), 0);
    }
  }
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
