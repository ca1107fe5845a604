#include "model/file_resource.h"

#include "model/conditions.h"
#include "model/model.h"
#include "model/record_sql.h"
#include "util/console.h"
#include "util/files.h"
#include "util/overloaded.h"
#include "util/utf8_path.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

Conditions conditionsOf(const FileResourceQuery& query) {
  Conditions c;
  c.add("name = ?", query.Name);
  c.add("category = ?", query.Category);
  c.add("description = ?", query.Description);
  // Compared numerically: "3" finds id 3.
  c.add("id = ?", query.ID);
  return c;
}

Result<std::vector<FileResources>> selectAndWriteOut(db::Database& db,
                                                     const FileResourceQuery& query,
                                                     const StationFolder& folder) {
  Conditions c = conditionsOf(query);
  auto rows = selectLive<FileResources>(db, c.where, c.values);
  if (!rows || query.readOutFile != "True") return rows;
  for (const auto& row : *rows) {
    auto path = TF_TRY(folder.forWriting(row.FileName));
    if (isPartOfEventFile(db, path))
      return fail("the file \"" + row.FileName + "\" is the open event file and cannot be written");
    TF_TRY(replaceFile(path, row.FileBody, fs::perms::all));
  }
  return rows;
}

Result<std::vector<FileResources>> storeFile(db::Database& db, const FileResourceQuery& query,
                                             const StationFolder& folder, const Time& now) {
  FileResources record;
  record.Name = query.Name;
  record.Description = query.Description;
  record.Category = query.Category;
  record.FilePath = query.FilePath;
  record.FileName = query.FileName;
  auto path = folder.forReading(query.FilePath);
  // A refused path and a failed read end up in the same error branch, which returns before the
  // insert, so no row without its contents is stored.
  auto bytes = path ? readWholeFile(*path) : std::unexpected(path.error());
  if (!bytes) {
    console::line("read file wrong" + bytes.error().message);
    return std::unexpected(bytes.error());
  }
  record.FileBody = std::move(*bytes);
  TF_TRY(insertRecord(db, record, now));
  return std::vector<FileResources>{std::move(record)};
}

Result<std::vector<FileResources>> changeColumn(db::Database& db, const FileResourceQuery& query,
                                                const Time& now) {
  const auto& table = FileResources::table();
  // Field may be given as the record's field name or as the column name, the field name being
  // tried first. The SQL text below takes its column from the table description, never from the
  // request, because a column name cannot be bound as a parameter.
  const Field<FileResources>* field = table.byName(query.Field);
  const Field<FileResources>* column = field ? field : table.byColumn(query.Field);
  if (!column) return fail("no such column: " + query.Field);
  FileResources changed;
  changed.UpdatedAt = now;
  // The answer is built from the request, not read back from the row: it carries UpdatedAt and, if
  // Field matched by field name and holds text or bytes, the new value. A match by column name
  // alone leaves the value out of the answer, though the row is updated just the same.
  if (field) {
    visitField(changed, *field,
               overloaded{
                   [&](kind::Text, std::string& text) { text = query.Value; },
                   [&](kind::Bytes, std::string& bytes) { bytes = query.Value; },
                   [](auto, const auto&) {},
               });
  }
  // Kept in a named string because the bound values are only views and must stay valid until the
  // statement has run.
  const std::string updatedAt = formatStored(changed.UpdatedAt);
  const db::Value values[] = {std::string_view(query.Value), std::string_view(updatedAt),
                              std::string_view(query.ID)};
  TF_TRY(db.run("UPDATE file_resources SET " + column->column +
                    " = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL",
                values));
  return std::vector<FileResources>{std::move(changed)};
}

Result<void> deleteAndShrink(db::Database& db, const FileResourceQuery& query) {
  Conditions c = conditionsOf(query);
  c.print();
  // An empty filter would leave a DELETE without a condition, so it is refused before any
  // statement runs. Unlike the select, the delete does not look at deleted_at, so marked rows that
  // meet the filter go too.
  if (c.where.empty()) return fail("WHERE conditions required");
  TF_TRY(db.run("DELETE FROM file_resources WHERE " + c.where, c.values));
  // Gives the freed pages back to the file system. The rebuilt database
  // passes through the write-ahead log, which is folded in and emptied at
  // once so that neither file keeps the old size. A failure here loses
  // nothing: the rows are gone either way.
  if (db.exec("VACUUM")) (void)db.foldLog();
  return {};
}

}  // namespace

Result<std::optional<std::vector<FileResources>>> FileResource_crud(Model& m,
                                                                    FileResourceOperation operation,
                                                                    const FileResourceQuery& query,
                                                                    const StationFolder& folder) {
  auto db = TF_TRY(m.database());
  switch (operation) {
    case FileResourceOperation::kSelect:
      return selectAndWriteOut(*db, query, folder);
    case FileResourceOperation::kStore:
      return storeFile(*db, query, folder, m.clock->now());
    case FileResourceOperation::kChange:
      return changeColumn(*db, query, m.clock->now());
    case FileResourceOperation::kDelete:
      TF_TRY(deleteAndShrink(*db, query));
      return std::nullopt;
  }
  TF_UNREACHABLE();
}

Result<std::vector<FileResources>> FileResource_all(Model& m) {
  auto db = TF_TRY(m.database());
  return selectLive<FileResources>(*db);
}

bool isOpenEventFile(const Model& m, const std::string& path) {
  if (!m.DB) return false;
  std::error_code ec;
  // Compares the files themselves rather than the spelling of their paths, so a relative and an
  // absolute path to one file match. With the error code passed in, a path that does not exist
  // gives false instead of an exception.
  return fs::equivalent(pathOf(m.DB->path()), pathOf(path), ec);
}

bool isPartOfEventFile(const db::Database& db, const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return false;
  const std::string base = db.path();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (fs::equivalent(pathOf(base + suffix), file, ec)) return true;
  return false;
}

bool isPartOfOpenEventFile(const Model& m, const fs::path& file) {
  return m.DB && isPartOfEventFile(*m.DB, file);
}

Result<std::unique_ptr<db::Snapshot>> committedEventFile(const std::string& path,
                                                         PieceMemory memory) {
  return db::snapshotOf(pathOf(path), memory);
}

}  // namespace tf
