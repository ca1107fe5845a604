#include "db/backup_keeper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "db/database.h"
#include "support/station.h"
#include "util/utf8_path.h"

namespace tf::db {
namespace {

namespace fs = std::filesystem;

// The copies the keeper reports, as they land.
class Copies {
 public:
  explicit Copies(BackupKeeper& keeper) {
    keeper.onCopy([this](const std::string& copy) {
      std::lock_guard lock(mutex_);
      made_.push_back(copy);
      landed_.notify_all();
    });
  }
  // Waits (with a deadline) until `n` copies landed; the copies made.
  std::vector<std::string> atLeast(size_t n) {
    std::unique_lock lock(mutex_);
    landed_.wait_for(lock, std::chrono::seconds(60), [&] { return made_.size() >= n; });
    return made_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable landed_;
  std::vector<std::string> made_;
};

void addRow(Database& db, int id) {
  ASSERT_TRUE(db.run("INSERT INTO t VALUES (?, ?)", {int64_t{id}, std::string(1000, 'x')}));
}

// The change made right after a file is watched is what its last copy is
// for, however long the keeper's thread is still busy with the file before:
// a keeper that looked at the file only when its thread came to it counted
// that change as copied already, and the close took no copy.
TEST(BackupKeeper, AChangeRightAfterTheWatchBeganIsCopiedAtTheClose) {
  test::TempDir dir;
  const std::string big = textOf(dir.path() / "Big.zdb");
  const std::string small = textOf(dir.path() / "Small.zdb");
  auto bigDb = Database::open(big);
  auto smallDb = Database::open(small);
  ASSERT_TRUE(bigDb.openResult());
  ASSERT_TRUE(smallDb.openResult());
  for (auto* db : {&bigDb, &smallDb}) {
    db->useWriteAheadLog();
    ASSERT_TRUE(db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
  }
  // A file whose copy keeps the thread busy for a while.
  ASSERT_TRUE(bigDb.begin());
  for (int id = 1; id <= 40000; ++id) addRow(bigDb, id);
  ASSERT_TRUE(bigDb.commit());

  BackupKeeper keeper;
  keeper.setPolicy({.folder = textOf(dir.path() / "backups"),
                    .interval = std::chrono::hours(1),
                    .keep = 10,
                    .clock = systemClock()});
  Copies copies(keeper);
  keeper.watch(big);
  addRow(bigDb, 40001);
  keeper.watch(small);  // the big file's last copy is made first
  addRow(smallDb, 1);
  keeper.finish();

  auto made = copies.atLeast(2);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(fs::path(made[0]).filename().string().starts_with("Big-")) << made[0];
  EXPECT_TRUE(fs::path(made[1]).filename().string().starts_with("Small-")) << made[1];
}

}  // namespace
}  // namespace tf::db
