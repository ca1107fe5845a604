// A file system for SQLite ("tf-memory-copy") whose only files are
// databases in memory that their owner hands over, and whose owner sees
// which pages SQLite has written: a copy made into one (by the backup API)
// can be read while it is still being made.
//
// The owner opens a database with memoryCopyVfs(), binds it to a
// CopyTarget with bindCopyTarget(), and from then on may read every page
// the target marks written. The bytes it has given out are sealed: SQLite
// may write them again only with the same bytes; a write that would change
// them fails (and the target says so), so that a reader never holds bytes
// that are no longer the file's. Page 1 is never sealed (a database's first
// page is written last, at the end of its transaction).
//
// No journal, log or temporary file can be opened: the database must run
// with journal_mode=OFF. Thread-safe as a connection is: the target belongs
// to the connection's thread while it writes.
#pragma once

#include <cstddef>
#include <vector>

struct sqlite3;

namespace tf::db {

struct CopyTarget {
  char* memory = nullptr;  // the file's bytes, `capacity` of them
  size_t capacity = 0;
  size_t pageSize = 0;        // of the pages marked written
  size_t size = 0;            // bytes the file holds
  std::vector<bool> written;  // for each page from page 1, whether SQLite wrote it
  size_t sealed = 0;          // bytes below this offset (past page 1) may not change
  bool refused = false;       // a write that would have changed sealed bytes came

  // The end of the run of written pages from page 2 on, in bytes.
  size_t writtenFromPageTwo(size_t from) const;
};

// The file system's name, for sqlite3_open_v2; registered on the first call.
const char* memoryCopyVfs();

// Makes `target` the file of the main database of `connection`, opened with
// memoryCopyVfs() and still empty; false when it is not one of its files.
bool bindCopyTarget(sqlite3* connection, CopyTarget* target);

}  // namespace tf::db
