#include "db/memory_copy_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace tf::db {
namespace {

// A database in memory of its own, as a copy is made into one.
struct CopyInMemory {
  std::unique_ptr<char[]> memory{new char[1 << 20]};
  CopyTarget target;
  sqlite3* handle = nullptr;
  CopyInMemory() {
    target.memory = memory.get();
    target.capacity = 1 << 20;
    target.pageSize = 4096;
    sqlite3_open_v2("copy", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, memoryCopyVfs());
    EXPECT_TRUE(bindCopyTarget(handle, &target));
  }
  ~CopyInMemory() { sqlite3_close(handle); }
  int exec(const std::string& sql) const {
    return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
  }
};

// The pages SQLite writes are marked as written; bytes given out (sealed)
// may be written again only as they are, and a write that would change them
// fails instead, as does anything that needs a journal.
TEST(MemoryCopyVfs, MarksWrittenPagesAndRefusesToChangeSealedOnes) {
  CopyInMemory copy;
  ASSERT_EQ(copy.exec("PRAGMA journal_mode=OFF; PRAGMA page_size=4096; CREATE TABLE t (v)"),
            SQLITE_OK);
  ASSERT_EQ(copy.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                      "40) INSERT INTO t SELECT zeroblob(3000) FROM n"),
            SQLITE_OK);
  const size_t written = copy.target.writtenFromPageTwo(0);
  EXPECT_EQ(written, copy.target.size);
  EXPECT_GT(written, size_t{40} * 3000);

  copy.target.sealed = written;
  // The same bytes again: allowed.
  EXPECT_EQ(copy.exec("UPDATE t SET v = zeroblob(3000) WHERE rowid = 1"), SQLITE_OK);
  EXPECT_FALSE(copy.target.refused);
  // Other bytes in a sealed page: refused.
  EXPECT_EQ(copy.exec("UPDATE t SET v = randomblob(3000) WHERE rowid = 20") & 0xff, SQLITE_IOERR);
  EXPECT_TRUE(copy.target.refused);
  EXPECT_EQ(copy.target.size, written);

  // Without journal_mode=OFF a write needs a journal, which has no place.
  CopyInMemory journaled;
  EXPECT_NE(journaled.exec("CREATE TABLE t (v)"), SQLITE_OK);
}

}  // namespace
}  // namespace tf::db
