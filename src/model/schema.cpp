#include "model/schema.h"

#include <set>

#include "model/records.h"
#include "util/console.h"
#include "util/overloaded.h"

namespace tf {

namespace {

// The id must be declared exactly integer: as the primary key it then becomes SQLite's rowid, so a
// NULL id is filled in and insertRecords can read it back through lastInsertRowid.
template <class R>
std::string declaredType(const Field<R>& f) {
  return visitKind(f, overloaded{
                          [](kind::Id) { return "integer"; },
                          [](kind::Int) { return "integer"; },
                          [](kind::Text) { return "text"; },
                          [](kind::Uuid) { return "uuid"; },
                          [](kind::DateTime) { return "datetime"; },
                          [](kind::DeletedAt) { return "datetime"; },
                          [](kind::Bytes) { return "blob"; },
                      });
}

// For Results the column list begins with bib text UNIQUE and then start_date_time_gun datetime,
// each constraint following its type.
template <class R>
std::string createSql() {
  const auto& table = R::table();
  std::string sql = "CREATE TABLE `" + std::string(table.name) + "` (";
  bool first = true;
  for (const auto& f : table.fields) {
    if (!first) sql.push_back(',');
    first = false;
    sql.append("`").append(f.column).append("` ").append(declaredType(f));
    if (!f.constraint.empty()) sql.append(" ").append(f.constraint);
  }
  if (table.hasBase) sql.append(",PRIMARY KEY (`id`)");
  sql.push_back(')');
  return sql;
}

Result<bool> tableExists(db::Database& db, std::string_view name) {
  bool exists = false;
  TF_TRY(db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name},
                  [&](const db::Row&) { exists = true; }));
  return exists;
}

// Columns are only added: one whose field is gone stays in the table with its data.
template <class R>
Result<void> migrateTable(db::Database& db) {
  const auto& table = R::table();
  auto exists = TF_TRY(tableExists(db, table.name));
  if (!exists) {
    TF_TRY(db.exec(createSql<R>()));
  } else {
    std::set<std::string, std::less<>> columns;
    TF_TRY(db.query("SELECT name FROM pragma_table_info(?)", {table.name},
                    [&](const db::Row& row) { columns.emplace(row.text(0)); }));
    for (const auto& f : table.fields) {
      // A column is matched by name alone, so a changed kind or constraint does not reach tables
      // that already have it.
      if (columns.contains(f.column)) continue;
      // SQLite cannot add a UNIQUE column; the uniqueness moves to an index.
      TF_TRY(db.exec("ALTER TABLE `" + std::string(table.name) + "` ADD COLUMN `" + f.column +
                     "` " + declaredType(f)));
      // Any non-empty constraint is treated as UNIQUE here. Existing rows hold NULL in the new
      // column, and SQLite counts NULLs as distinct, so they do not stop the index from being
      // built.
      if (!f.constraint.empty())
        TF_TRY(db.exec("CREATE UNIQUE INDEX IF NOT EXISTS `uniq_" + std::string(table.name) + "_" +
                       f.column + "` ON `" + std::string(table.name) + "`(`" + f.column + "`)"));
    }
  }
  // This comes after the columns so that an index can cover one just added. An existing index is
  // recognised by its name, so a changed definition needs a new name to take effect.
  for (const auto& index : table.indexes)
    TF_TRY(db.exec(std::string(index.unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") +
                   " IF NOT EXISTS `" + index.name + "` ON `" + std::string(table.name) + "`(`" +
                   index.column + "`)"));
  return {};
}

template <class R>
Result<void> migrateOrReport(db::Database& db, std::string_view failureLine) {
  auto migrated = migrateTable<R>(db);
  if (!migrated) console::line(failureLine);
  return migrated;
}

}  // namespace

// SQLite's schema changes take part in transactions, so the eight tables change together at the
// commit. A failed commit is returned without a console line.
Result<void> migrateSchema(db::Database& db) {
  auto transaction = db::Transaction::begin(db);
  if (!transaction) {
    console::line("auto migrate participant error");
    return std::unexpected(transaction.error());
  }
  TF_TRY(migrateOrReport<ParticipantModel>(db, "auto migrate participant error"));
  TF_TRY(migrateOrReport<ChipCheckRecordModel>(db, "auto migrate chip check record error"));
  TF_TRY(migrateOrReport<ChipData>(db, "auto migrate chip data record error"));
  TF_TRY(migrateOrReport<DistributeData>(db, "auto migrate DistributeData record error"));
  TF_TRY(migrateOrReport<Setting>(db, "auto migrate settings error"));
  TF_TRY(migrateOrReport<FileResources>(db, "auto migrate file resources error"));
  TF_TRY(migrateOrReport<SocketGetCmd>(db, "auto migrate SocketGetCmd error"));
  TF_TRY(migrateOrReport<Results>(db, "auto migrate results error"));
  return transaction->commit();
}

Result<void> createTable(db::Database& db, std::string_view tableName) {
  if (tableName == ParticipantModel::table().name) return migrateTable<ParticipantModel>(db);
  if (tableName == ChipCheckRecordModel::table().name)
    return migrateTable<ChipCheckRecordModel>(db);
  if (tableName == ChipData::table().name) return migrateTable<ChipData>(db);
  if (tableName == DistributeData::table().name) return migrateTable<DistributeData>(db);
  if (tableName == Setting::table().name) return migrateTable<Setting>(db);
  if (tableName == FileResources::table().name) return migrateTable<FileResources>(db);
  if (tableName == SocketGetCmd::table().name) return migrateTable<SocketGetCmd>(db);
  if (tableName == Results::table().name) return migrateTable<Results>(db);
  return fail("no such table: " + std::string(tableName));
}

// Gives the text migrateTable runs for a missing table, without its indexes; an unknown name gives
// an empty text.
std::string createTableSql(std::string_view tableName) {
  if (tableName == ParticipantModel::table().name) return createSql<ParticipantModel>();
  if (tableName == ChipCheckRecordModel::table().name) return createSql<ChipCheckRecordModel>();
  if (tableName == ChipData::table().name) return createSql<ChipData>();
  if (tableName == DistributeData::table().name) return createSql<DistributeData>();
  if (tableName == Setting::table().name) return createSql<Setting>();
  if (tableName == FileResources::table().name) return createSql<FileResources>();
  if (tableName == SocketGetCmd::table().name) return createSql<SocketGetCmd>();
  if (tableName == Results::table().name) return createSql<Results>();
  return {};
}

}  // namespace tf
