#include "model/participant_import.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <unordered_map>

#include "model/model.h"
#include "model/participant_vocabulary.h"
#include "model/record_access.h"
#include "model/record_sql.h"
#include "util/background_worker.h"
#include "util/console.h"
#include "util/overloaded.h"
#include "util/strings.h"
#include "util/text_ids.h"
#include "xlsx/reader.h"

namespace tf {

namespace {

using ParticipantField = Field<ParticipantModel>;

// Rows in one insert statement: one of 500 rows inserts no faster and its
// prepared program takes twice the memory; below 250 each statement's own
// cost shows.
constexpr size_t kBatchSize = 250;
// The page cache of the event file's connection while the rows go in.
constexpr int kCacheKibibytes = 512;
// Batches read ahead of the inserts.
constexpr size_t kBatchesWaiting = 2;
constexpr std::string_view kNoSheet = "Excel 文件中没有工作表";
constexpr std::string_view kNoBibColumn =
    "the workbook has no bib column (a first-row cell bib, 参赛号 or 号码)";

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

// A bib as the import compares and stores it: upper case, without blanks
// around it, so "a001 " in a workbook is the runner A001.
std::string bibKey(std::string_view bib) {
  return toUpperAscii(trim(bib));
}

// The bibs the event file holds, by their key: the bib as stored, and whether
// its participant is live (a row marked deleted still holds its bib).
struct StoredBib {
  std::string bib;
  bool live = true;
};
using StoredBibs = std::unordered_map<std::string, StoredBib>;

Result<void> loadStoredBibs(Model& m, StoredBibs& bibs) {
  auto db = TF_TRY(m.database());
  return db->query("SELECT bib, deleted_at IS NULL FROM participant_models", {},
                   [&](const db::Row& row) {
                     StoredBib stored{std::string(row.text(0)), row.int64(1) != 0};
                     auto [it, fresh] = bibs.try_emplace(bibKey(stored.bib), stored);
                     // Two stored bibs of one key: the live one is updated.
                     if (!fresh && stored.live && !it->second.live) it->second = stored;
                   });
}

std::string rowText(int64_t row) {
  return "row " + std::to_string(row);
}

// The sheet row of each bib read so far, without keeping a number for each:
// every data row holds a new bib or is left out (no bib), so the row of the
// n-th bib is n plus the rows left out before it, kept as runs.
class BibRows {
 public:
  void leftOut() {
    if (runs_.empty() || runs_.back().bibsBefore != bibs_) runs_.push_back({bibs_, leftOut_});
    ++leftOut_;
    ++runs_.back().leftOutBy;
  }
  void counted() { ++bibs_; }
  // The row of the bib numbered `bib` (from 0), the header being row 1.
  int64_t rowOf(uint32_t bib) const {
    auto after = std::upper_bound(runs_.begin(), runs_.end(), bib,
                                  [](uint32_t n, const Run& run) { return n < run.bibsBefore; });
    return 2 + int64_t{bib} + (after == runs_.begin() ? 0 : (after - 1)->leftOutBy);
  }

 private:
  struct Run {
    uint32_t bibsBefore;  // bibs counted before the run's rows
    int64_t leftOutBy;    // rows left out up to the run's end
  };
  std::vector<Run> runs_;
  uint32_t bibs_ = 0;
  int64_t leftOut_ = 0;
};

// The field each column maps to, from the header row.
using Columns = std::vector<const ParticipantField*>;

// Fills a new record from one row: each mapped cell stored in its field in
// column order (a later column of the same field wins), the bib as bibKey()
// makes it. The cells may be moved from.
void storeRow(const Columns& columns, std::vector<std::string>& cells, ParticipantModel& record) {
  for (size_t i = 0; i < std::min(cells.size(), columns.size()); ++i)
    if (columns[i]) storeCell(record, *columns[i], cells[i]);
  record.Bib = bibKey(record.Bib);
}

ParticipantModel recordOf(const Columns& columns, std::vector<std::string>& cells) {
  ParticipantModel record;
  storeRow(columns, cells, record);
  return record;
}

// The bib of one row, as recordOf() gives it, without making the record.
std::string bibOf(const Columns& columns, const std::vector<std::string>& cells,
                  const ParticipantField* bibField) {
  for (size_t i = std::min(cells.size(), columns.size()); i-- > 0;)
    if (columns[i] == bibField) return bibKey(cells[i]);
  return {};
}

// Receives each row to add, as its cells (which may be moved from): the
// record is made where it is stored.
using AddSink = std::function<void(const Columns& columns, std::vector<std::string>& cells)>;
// Receives each record to update; the record may be moved from.
using RecordSink = std::function<void(ParticipantModel& record)>;

// The reading step: opens the workbook, maps the header row, and hands every
// further row, as a record, to onAdd or onUpdate by the mode. The dry run and
// the import share it, so they agree on every count and every refusal:
// a workbook without a bib column, a bib in two rows, or (mode RESET) a bib
// already stored fails here, before anything is written. Bibs are compared
// and handed on as bibKey() makes them; a row without a bib is left out.
Result<ParticipantReadResult> readParticipants(Model& m, const std::string& path,
                                               std::string_view modeText, const AddSink& onAdd,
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
  StoredBibs stored;
  TF_TRY(loadStoredBibs(m, stored));

  ParticipantReadResult result;
  Columns columns;
  bool header = true;
  // The bibs read so far, numbered in order; built once, so in a table of
  // half the size.
  TextIds seen(TextIds::Fill::kFourFifths);
  BibRows seenRows;
  const ParticipantField* bibField = ParticipantModel::table().byName("Bib");
  auto read = book->readRows(0, [&](std::vector<std::string>& cells) -> Result<void> {
    if (header) {
      header = false;
      columns = mapHeader(cells, result);
      if (std::find(columns.begin(), columns.end(), bibField) == columns.end())
        return fail(std::string(kNoBibColumn), ErrorCode::kNoBibColumn);
      return {};
    }
    ++result.readRowNum;
    const int64_t sheetRow = result.readRowNum + 1;
    const std::string bib = bibOf(columns, cells, bibField);
    if (bib.empty()) {
      ++result.skipRowNum;
      seenRows.leftOut();
      return {};
    }
    if (auto [first, fresh] = seen.insert(bib); !fresh)
      return fail("bib " + bib + " is in " + rowText(seenRows.rowOf(first)) + " and " +
                      rowText(sheetRow) + " of the workbook",
                  ErrorCode::kBibTwice);
    seenRows.counted();
    auto known = stored.find(bib);
    if (known == stored.end()) {
      ++result.addRowNum;
      onAdd(columns, cells);
      return {};
    }
    if (!known->second.live)
      return fail("bib " + bib + " of " + rowText(sheetRow) +
                      " belongs to a participant marked deleted in the event file",
                  ErrorCode::kBibStored);
    if (*mode == ImportMode::kReset)
      return fail("bib " + bib + " of " + rowText(sheetRow) +
                      " is stored already; mode reset adds every row",
                  ErrorCode::kBibStored);
    if (*mode == ImportMode::kUpdate) {
      ParticipantModel record = recordOf(columns, cells);
      record.Bib = known->second.bib;
      ++result.updateRowNum;
      onUpdate(record);
    }
    return {};
  });
  if (read && header) read = fail(std::string(kNoBibColumn), ErrorCode::kNoBibColumn);
  if (!read) {
    console::line(read.error().message);
    return std::unexpected(read.error());
  }
  return result;
}

}  // namespace

Result<ParticipantReadResult> ReadParticipantsFromFileTemp(Model& m, const std::string& path,
                                                           std::string_view mode) {
  return readParticipants(
      m, path, mode, [](const Columns&, std::vector<std::string>&) {}, [](ParticipantModel&) {});
}

Result<ParticipantReadResult> ReadParticipantsFromFile(Model& m, const std::string& path,
                                                       std::string_view mode) {
  console::line("start read participants from file: " + path);
  const auto started = std::chrono::steady_clock::now();
  auto db = TF_TRY(m.database());
  // The inserts fill pages one after another: a small cache writes them as
  // fast as the usual one.
  db::Database::SmallerCache smallerCache(*db, kCacheKibibytes);
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  // The rows of one import are created and updated at one moment.
  const Time now = m.clock->now();

  // The workbook is read on this thread, which makes the record of each
  // row, while a worker inserts the records of the rows read before, so
  // reading and writing take a core each (the workbook's XML is parsed on
  // threads of their own). The first failed statement is kept; the rows
  // after it are still read, so that a fault of the workbook is reported
  // before it, and nothing more is written. Leaving without commit rolls
  // everything back (a failed statement's own rows too, which spares every
  // statement a journal of its own); the worker is stopped before that, as
  // it is declared after the transaction.
  using Batch = std::vector<ParticipantModel>;
  BackgroundWorker<Batch> inserter(kBatchesWaiting, [&](Batch& batch) -> Result<void> {
    return insertRecords(*db, std::span(batch), now, kBatchSize, FailedInsert::kLeftForRollback);
  });
  Batch batch;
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
      [&](const Columns& columns, std::vector<std::string>& cells) {
        // Made in its place: a record is some forty texts to move.
        storeRow(columns, cells, batch.emplace_back());
        if (batch.size() == kBatchSize) handOver();
      },
      [&](ParticipantModel& record) { updates.push_back(std::move(record)); });
  if (!read) return read;
  handOver();
  TF_TRY(inserter.finish());
  for (auto& record : updates) {
    const db::Value bib = std::string_view(record.Bib);
    TF_TRY(updateLiveRows(*db, record, now, "bib = ?", std::span(&bib, 1)));
  }
  // The commit is durable; the checkpointer folds the log into the file
  // within about a second, on its own thread. Folding here held the answer
  // back by a fifth of the import, and the lists read right after it take
  // as long from the log as from the file.
  TF_TRY(transaction.commit());
  console::line("导入文件耗时：" + formatDuration(std::chrono::steady_clock::now() - started));
  return read;
}

}  // namespace tf
