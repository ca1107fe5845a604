// A copy of a database file as it stands at one committed state, taken with
// SQLite's backup API through connections of its own: in write-ahead-log
// mode the copy holds every commit, those still in the log included, and it
// neither waits for other readers (the backup keeper's copy) nor stops the
// station's connection from writing meanwhile.
//
// Thread-safe: it shares nothing with other connections, so it runs without
// the request lock.
#pragma once

#include <filesystem>
#include <string>

#include "util/error.h"

namespace tf::db {

// The bytes of a consistent copy of the database file at `path`. The copy is
// built in a temporary file beside it, which is removed again.
Result<std::string> snapshotBytes(const std::filesystem::path& path);

}  // namespace tf::db
