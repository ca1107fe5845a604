#include "model/participant_import.h"

#include <chrono>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "model/participant_vocabulary.h"
#include "model/record_access.h"
#include "model/record_sql.h"
#include "util/background_worker.h"
#include "util/console.h"
#include "util/overloaded.h"
#include "util/strings.h"
#include "xlsx/reader.h"

namespace tf {

namespace {

using ParticipantField = Field<ParticipantModel>;

constexpr size_t kBatchSize = 500;
// Batches read ahead of the inserts.
constexpr size_t kBatchesWaiting = 4;
constexpr std::string_view kNoSheet = "Excel 文件中没有工作表";

enum class ImportMode { kReset, kAdd, kUpdate };

Result<ImportMode> importModeNamed(std::string_view mode) {
  if (mode == "RESET") return ImportMode::kReset;
  if (mode == "ADD") return ImportMode::kAdd;
  if (mode == "UPDATE") return ImportMode::kUpdate;
  return fail("mode value wrong");
}

// The field of each participant key ("bib" to "type").
const std::unordered_map<std::string, const ParticipantField*>& fieldsByKey() {
  static const auto table = [] {
    std::unordered_map<std::string, const ParticipantField*> out;
    for (const auto& [key, name] : ParticipantModel::getTagMap("zk_key"))
      out[key] = ParticipantModel::table().byName(name);
    return out;
  }();
  return table;
}

// The field each header cell maps to (none for an unmapped cell); notes the
// recognised titles in the result.
std::vector<const ParticipantField*> mapHeader(const std::vector<std::string>& cells,
                                               ParticipantReadResult& result) {
  const auto& byKey = fieldsByKey();
  std::vector<const ParticipantField*> columns(cells.size(), nullptr);
  for (size_t i = 0; i < cells.size(); ++i) {
    auto tag = title2Tag(cells[i]);
    if (tag) {
      result.titles.push_back(cells[i]);
      ++result.readColNum;
    }
    if (auto it = byKey.find(tag ? *tag : cells[i]); it != byKey.end()) columns[i] = it->second;
  }
  return columns;
}

// Stores one cell: text fields take the text, the integer field Age takes a
// whole number and ignores anything else.
void storeCell(ParticipantModel& record, const ParticipantField& field, std::string& cell) {
  visitField(record, field,
             overloaded{
                 [&](kind::Int, int64_t& number) {
                   if (auto parsed = parseInt64(trim(cell))) number = *parsed;
                 },
                 [&](kind::Text, std::string& text) { text = std::move(cell); },
                 [](auto, const auto&) {},
             });
}

// The bibs of the live participants, compared byte for byte.
Result<void> loadStoredBibs(Model& m, std::unordered_set<std::string>& bibs) {
  auto db = TF_TRY(m.database());
  return db->query("SELECT bib FROM participant_models WHERE deleted_at IS NULL", {},
                   [&](const db::Row& row) { bibs.emplace(row.text(0)); });
}

// Receives each classified record; the record may be moved from.
using RecordSink = std::function<void(ParticipantModel& record)>;

// The reading step: opens the workbook, maps the header row, and hands every
// further row, as a record, to onAdd or onUpdate by the mode.
Result<ParticipantReadResult> readParticipants(Model& m, const std::string& path,
                                               std::string_view modeText, const RecordSink& onAdd,
                                               const RecordSink& onUpdate) {
  console::line("start read participants from file: " + path);
  auto book = xlsx::Workbook::open(path);
  if (!book) {
    console::line(book.error().message);
    return std::unexpected(book.error());
  }
  if (book->sheetNames().empty()) {
    console::line(kNoSheet);
    return fail(std::string(kNoSheet));
  }
  auto mode = importModeNamed(modeText);
  if (!mode) return std::unexpected(mode.error());
  std::unordered_set<std::string> stored;
  if (*mode != ImportMode::kReset) TF_TRY(loadStoredBibs(m, stored));

  ParticipantReadResult result;
  std::vector<const ParticipantField*> columns;
  bool header = true;
  auto read = book->readRows(0, [&](std::vector<std::string>& cells) -> Result<void> {
    if (header) {
      header = false;
      columns = mapHeader(cells, result);
      return {};
    }
    ++result.readRowNum;
    ParticipantModel record;
    for (size_t i = 0; i < std::min(cells.size(), columns.size()); ++i)
      if (columns[i]) storeCell(record, *columns[i], cells[i]);
    if (*mode == ImportMode::kReset || !stored.contains(record.Bib)) {
      ++result.addRowNum;
      onAdd(record);
    } else if (*mode == ImportMode::kUpdate) {
      ++result.updateRowNum;
      onUpdate(record);
    }
    return {};
  });
  if (!read) {
    console::line(read.error().message);
    return std::unexpected(read.error());
  }
  return result;
}

}  // namespace

Result<ParticipantReadResult> ReadParticipantsFromFileTemp(Model& m, const std::string& path,
                                                           std::string_view mode) {
  auto ignore = [](ParticipantModel&) {};
  return readParticipants(m, path, mode, ignore, ignore);
}

Result<ParticipantReadResult> ReadParticipantsFromFile(Model& m, const std::string& path,
                                                       std::string_view mode) {
  console::line("start read participants from file: " + path);
  const auto started = std::chrono::steady_clock::now();
  auto db = TF_TRY(m.database());
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  // The rows of one import are created and updated at one moment.
  const Time now = m.clock->now();

  // The workbook is read on this thread while a worker inserts the rows
  // read before, so reading and writing take a core each. The first failed
  // statement is kept; the rows after it are still read, so that a fault of
  // the workbook is reported before it, and nothing more is written.
  // Leaving without commit rolls everything back; the worker is stopped
  // before that, as it is declared after the transaction.
  BackgroundWorker<std::vector<ParticipantModel>> inserter(
      kBatchesWaiting, [&](std::vector<ParticipantModel>& rows) -> Result<void> {
        return insertRecords(*db, std::span(rows), now, kBatchSize);
      });
  std::vector<ParticipantModel> batch;
  batch.reserve(kBatchSize);
  std::vector<ParticipantModel> updates;
  auto handOver = [&] {
    if (batch.empty()) return;
    inserter.add(std::move(batch));
    batch = inserter.spare();
    batch.clear();
    batch.reserve(kBatchSize);
  };
  auto read = readParticipants(
      m, path, mode,
      [&](ParticipantModel& record) {
        record.Bib = toUpperAscii(record.Bib);
        batch.push_back(std::move(record));
        if (batch.size() == kBatchSize) handOver();
      },
      [&](ParticipantModel& record) { updates.push_back(std::move(record)); });
  if (!read) return read;
  handOver();
  TF_TRY(inserter.finish());
  for (auto& record : updates) {
    record.Bib = toUpperAscii(record.Bib);
    const db::Value bib = std::string_view(record.Bib);
    TF_TRY(updateLiveRows(*db, record, now, "bib = ?", std::span(&bib, 1)));
  }
  TF_TRY(transaction.commit());
  // Lists are read right after an import: they find its rows in the event
  // file rather than in the log, and do not share the machine with folding.
  db->foldWritten();
  console::line("导入文件耗时：" + formatDuration(std::chrono::steady_clock::now() - started));
  return read;
}

}  // namespace tf
