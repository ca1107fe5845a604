#include "model/export.h"

#include <functional>

#include "model/participant.h"
#include "model/record_access.h"
#include "model/record_sql.h"
#include "util/console.h"
#include "util/strings.h"
#include "xlsx/writer.h"

namespace tf {

namespace {

// A sheet headed by the record's zk_key values in field order, one row per
// record with those fields' values; the console lines of a keyed export.
// `load` fills the list the rows come from.
template <class R>
Result<std::string> exportByKeys(const std::string& path, const std::vector<R>& records,
                                 const std::function<Result<void>()>& load) {
  std::vector<std::string_view> keys;
  std::vector<const Field<R>*> fields;
  for (const auto& f : R::table().fields) {
    if (f.key.empty()) continue;
    keys.push_back(f.key);
    fields.push_back(&f);
  }
  console::line(bracketed(keys));
  auto sheet = TF_TRY(xlsx::SheetWriter::create(path, "Sheet1"));
  TF_TRY(sheet.writeRow(keys));
  // A failed read ends the export before anything is saved.
  TF_TRY(load());
  auto written = [&]() -> Result<void> {
    std::vector<std::string> texts(fields.size());
    std::vector<std::string_view> cells(fields.size());
    for (const R& record : records) {
      for (size_t j = 0; j < fields.size(); ++j) {
        texts[j].clear();
        appendFieldText(texts[j], record, *fields[j]);
        cells[j] = texts[j];
      }
      TF_TRY(sheet.writeRow(cells));
    }
    return sheet.save();
  }();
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
  return exportByKeys(path, m.Participants, [&] { return GetAllParticipants(m); });
}

Result<std::string> ExportDistributeRecords(Model& m, const std::string& path) {
  return exportByKeys(path, m.DistributeRecords, [&]() -> Result<void> {
    auto db = TF_TRY(m.database());
    return selectLiveInto(m.DistributeRecords, *db);
  });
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
