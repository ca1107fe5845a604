// The calls of a file system for SQLite that are not about its files
// (loading libraries, randomness, sleep, time, and by default deleting,
// checking and naming files), passed on to the file system below it, kept
// in the file system's pAppData. Both of our file systems over SQLite's own
// take them from here.
//
// Thread-safe as the file system below is.
#pragma once

struct sqlite3_vfs;

namespace tf::db {

// Fills every call of `vfs` but xOpen with one that passes it on to
// `below`, and sets its version (at most 2), name and sizes' limits from
// `below` too; szOsFile and xOpen are the caller's.
void passOnToBelow(sqlite3_vfs& vfs, sqlite3_vfs* below, const char* name);

}  // namespace tf::db
