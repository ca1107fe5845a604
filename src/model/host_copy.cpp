#include "model/host_copy.h"

#include <set>
#include <utility>

#include "model/model.h"
#include "model/record_sql.h"
#include "model/schema.h"
#include "model/settings.h"
#include "util/files.h"
#include "util/utf8_path.h"

namespace tf {

namespace fs = std::filesystem;

StagedParticipants::StagedParticipants(fs::path path, db::Database db)
    : path_(std::move(path)), db_(std::move(db)) {}

StagedParticipants::StagedParticipants(StagedParticipants&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      db_(std::exchange(other.db_, std::nullopt)),
      count_(other.count_) {}

StagedParticipants::~StagedParticipants() {
  db_.reset();
  std::error_code ec;
  if (!path_.empty()) fs::remove(path_, ec);
}

Result<StagedParticipants> StagedParticipants::create(const fs::path& folder) {
  fs::path path = temporaryName(folder, kStagingPrefix);
  db::Database db = db::Database::open(textOf(path));
  // From here the object removes the file, whatever follows.
  StagedParticipants staged(path, std::move(db));
  db::Database& file = *staged.db_;
  TF_TRY(file.openResult());
  // A throwaway file: a crash loses nothing the event file needs.
  TF_TRY(file.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-4096"));
  TF_TRY(createTable(file, ParticipantModel::table().name));
  TF_TRY(file.begin());
  return staged;
}

Result<void> StagedParticipants::add(std::span<ParticipantModel> participants, const Time& now) {
  if (!db_) return fail("the staged participant list is already finished");
  TF_TRY(insertRecords(*db_, participants, now));
  count_ += participants.size();
  return {};
}

Result<void> StagedParticipants::finish() {
  if (!db_) return {};
  TF_TRY(db_->commit());
  db_.reset();
  return {};
}

namespace {

// Whether participant_models has the same columns in the same order in the
// two schemas.
Result<bool> sameColumns(db::Database& db, std::string_view one, std::string_view other) {
  std::vector<std::string> columns[2];
  for (int i = 0; i < 2; ++i)
    TF_TRY(db.query("SELECT name FROM pragma_table_info('participant_models', ?)",
                    {i ? other : one},
                    [&](const db::Row& row) { columns[i].emplace_back(row.text(0)); }));
  return columns[0] == columns[1];
}

}  // namespace

Result<void> ReplaceAllParticipants(Model& m, StagedParticipants& staged) {
  auto db = TF_TRY(m.database());
  TF_TRY(staged.finish());
  const std::string path = textOf(fs::absolute(staged.path()));
  TF_TRY(db->run("ATTACH DATABASE ? AS staged", {std::string_view(path)}));
  struct Detach {
    db::Database& db;
    ~Detach() { (void)db.exec("DETACH DATABASE staged"); }
  } detach{*db};
  // Where the event file's table has its columns in the staged order (every
  // file this station made), rows pass as they are stored, page by page,
  // without being read and written again one by one.
  auto same = TF_TRY(sameColumns(*db, "main", "staged"));
  const std::string& columns = ParticipantModel::table().columnList;
  const std::string copy =
      same ? "INSERT INTO main.participant_models SELECT * FROM staged.participant_models"
           : "INSERT INTO main.participant_models (" + columns + ") SELECT " + columns +
                 " FROM staged.participant_models ORDER BY id";
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  TF_TRY(db->run("DELETE FROM main.participant_models"));
  TF_TRY(db->run(copy));
  return transaction.commit();
}

Result<size_t> StorePulledSettingsAndFiles(Model& m, std::vector<Setting> settings,
                                           std::vector<FileResources> files) {
  auto db = TF_TRY(m.database());
  const Time now = m.clock->now();
  std::erase_if(settings, [](const Setting& s) {
    return s.Category == "Event" || s.Name == "Default Contest";
  });
  stampAsNew(std::span<Setting>(settings), now);
  stampAsNew(std::span<FileResources>(files), now);

  auto transaction = TF_TRY(db::Transaction::begin(*db));
  TF_TRY(db->run(std::string("DELETE FROM settings WHERE ") + kSharedSettings));
  TF_TRY(insertRecords(*db, std::span<Setting>(settings), now));
  // File names are unique: a name this station has, or one that came
  // before in the list, keeps the file it names.
  std::set<std::string, std::less<>> names;
  TF_TRY(db->query("SELECT file_name FROM file_resources WHERE file_name IS NOT NULL", {},
                   [&](const db::Row& row) { names.emplace(row.text(0)); }));
  std::erase_if(files, [&](const FileResources& f) { return !names.insert(f.FileName).second; });
  TF_TRY(insertRecords(*db, std::span<FileResources>(files), now));
  TF_TRY(transaction.commit());
  return files.size();
}

}  // namespace tf
