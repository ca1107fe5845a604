// The schema of the event file and bringing an open database up to it:
// missing tables are created with their indexes; an existing table gets the
// columns and indexes it lacks, and its rows stay as they are.
#pragma once

#include <string>

#include "db/database.h"
#include "util/error.h"

namespace tf {

// Brings the eight tables up to date, in creation order, in one transaction:
// either every table is brought up to date or nothing changes. On failure the
// table's console line is printed and the database's error returned.
Result<void> migrateSchema(db::Database& db);

// Creates one of the eight tables, by table name, with its indexes, as a
// new event file has it (in another database: a staging copy of a table).
Result<void> createTable(db::Database& db, std::string_view tableName);

// The CREATE TABLE statement of a table, by table name (for tests and docs).
std::string createTableSql(std::string_view tableName);

}  // namespace tf
