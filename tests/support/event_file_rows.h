// Counts read from an event file with SQLite itself, beside the station that
// may hold it open (or is taking the last copy of a file it closed): what a
// test or a benchmark checks the station stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tf::test {

// The first column of the first row of `query` (a count), waiting up to 10 s
// for a lock the station holds; -1 when the file or the query cannot be read.
int64_t queryCount(const std::filesystem::path& file, const std::string& query);

// The rows of a table.
inline int64_t countRows(const std::filesystem::path& file, const std::string& table) {
  return queryCount(file, "SELECT count(*) FROM " + table);
}

}  // namespace tf::test
