#include "model/export.h"

#include <vector>

#include "model/model.h"
#include "model/record_sql.h"
#include "util/console.h"
#include "util/json_text.h"
#include "util/strings.h"
#include "xlsx/writer.h"

namespace tf {

namespace {

// A sheet headed by the record's zk_key values in field order, one row per
// live record with those fields' values, read straight from the rows in id
// order (no list of records is built); the console lines of a keyed export.
template <class R>
Result<std::string> exportByKeys(const std::string& path, Result<db::Database*> db) {
  std::vector<std::string_view> keys;
  std::vector<int> columns;
  std::vector<bool> integers;
  const auto& fields = R::table().fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key.empty()) continue;
    keys.push_back(fields[i].key);
    columns.push_back(static_cast<int>(i));
    integers.push_back(isKind<kind::Int>(fields[i]));
  }
  console::line(bracketed(keys));
  auto sheet = TF_TRY(xlsx::SheetWriter::create(path, "Sheet1"));
  TF_TRY(sheet.writeRow(keys));
  if (!db) return std::unexpected(std::move(db).error());
  db::Database& database = **db;

  // A failed read ends the export before anything is saved; a failed write
  // of the sheet is reported as such.
  Result<void> written;
  std::vector<std::string> numbers(keys.size());
  std::vector<std::string_view> cells(keys.size());
  TF_TRY(forEachLive<R>(database, {}, {}, {}, [&](const db::Row& row) {
    if (!written) return;
    for (size_t j = 0; j < cells.size(); ++j) {
      // Text as it is stored, whole numbers in decimal; nothing else is keyed.
      if (integers[j]) {
        numbers[j].clear();
        appendJsonInt(numbers[j], row.int64(columns[j]));
        cells[j] = numbers[j];
      } else {
        cells[j] = row.text(columns[j]);
      }
    }
    written = sheet.writeRow(cells);
  }));
  if (written) written = sheet.save();
  if (!written) {
    console::line("err2: " + written.error().message);
    return std::unexpected(written.error());
  }
  console::line("export xlsx success!! " + path);
  return path;
}

// The latest chip-check record of each chip (records of one chip with the
// same latest time all count), joined with every participant holding that
// chip, latest first. Marked rows take part.
constexpr const char* kLatestChecks =
    "SELECT c1.chip_code, c1.created_at, p.bib, p.name, p.gender, p.contest "
    "FROM chip_check_record_models c1 "
    "LEFT JOIN chip_check_record_models c2 "
    "ON c1.chip_code = c2.chip_code AND c1.created_at < c2.created_at "
    "JOIN participant_models p ON p.chip_code = c1.chip_code "
    "WHERE c2.id IS NULL "
    "ORDER BY c1.created_at DESC";

}  // namespace

Result<std::string> ExportParticipants(Model& m, const std::string& path) {
  return exportByKeys<ParticipantModel>(path, m.connected());
}

Result<std::string> ExportDistributeRecords(Model& m, const std::string& path) {
  return exportByKeys<DistributeData>(path, m.database());
}

Result<std::string> ExportParticipantsChip(Model& m, const std::string& path) {
  auto db = TF_TRY(m.database());
  auto sheet = TF_TRY(xlsx::SheetWriter::create(path, "Sheet1"));
  TF_TRY(sheet.writeRow({"Bib", "Name", "Gender", "Contest", "ChipCode", "Created_At"}));
  Result<void> rowWritten;
  TF_TRY(db->query(kLatestChecks, {}, [&](const db::Row& row) {
    if (!rowWritten) return;
    auto created = parseStored(row.text(1));
    std::string when = formatPlain(created.value_or(Time{}));
    rowWritten = sheet.writeRow(
        {row.text(2), row.text(3), row.text(4), row.text(5), row.text(0), std::string_view(when)});
  }));
  TF_TRY(rowWritten);
  TF_TRY(sheet.save());
  return path;
}

}  // namespace tf
