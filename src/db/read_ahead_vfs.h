// A file system for SQLite over the system's own ("tf-read-ahead"), whose
// database files can read ahead in large pieces for a while: a copy of a
// whole database reads each page of the file in order, one system call a
// page, and reading the file a megabyte at a time instead does the same work
// at a fraction of the calls.
//
// Read-ahead is turned on by its owner for one read transaction of one
// connection and off again before that transaction ends. Within a read
// transaction the pages SQLite reads from the database file do not change
// (a checkpoint never writes past what a reader still reads from the file,
// and in rollback mode no writer writes while a reader holds its lock), so
// bytes read ahead are the bytes SQLite would read itself: the same reason
// its own page cache may keep what it read. Off, or for the log and any
// other file, every call goes straight to the system's file system.
//
// Thread-safe: the file system is registered once; each file's read-ahead
// belongs to its connection, used by one thread at a time.
#pragma once

#include <string>

struct sqlite3;

namespace tf::db {

// The file system's name, for sqlite3_open_v2; registered on the first call.
const char* readAheadVfs();

// Turns read-ahead on or off for the main database of `connection`, opened
// with readAheadVfs() and in a read transaction; off lets its buffer go.
// False when the connection's file is not one of this file system's, or
// there is no memory for the buffer; the file then reads page by page.
bool setReadAhead(sqlite3* connection, bool on);

// From now on, each time the main database of `connection` (opened with
// readAheadVfs()) has page 1 read, from the file or from a frame of its log,
// the page is kept in `into`; null stops it. SQLite reads page 1 at the
// start of every read transaction that follows a change, so the last page
// kept is page 1 of the transaction the connection is in.
bool keepPageOneAsRead(sqlite3* connection, std::string* into);

}  // namespace tf::db
