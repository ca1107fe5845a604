#include "model/participant.h"

#include <array>

#include "model/record_json.h"
#include "model/record_rows_json.h"
#include "model/record_sql.h"
#include "util/console.h"
#include "util/strings.h"
#include "util/text_ids.h"

namespace tf {

namespace {

// Selects every live participant, in id order, into a record list or a
// JSON list.
template <class Out>
Result<void> selectAllParticipants(Model& m, Out&& out) {
  auto db = TF_TRY(m.connected());
  return selectLiveInto(out, *db);
}

Result<ParticipantModel> participantFromBody(std::string_view body) {
  auto json = TF_TRY(parseJsonBody(body));
  return recordFromJson<ParticipantModel>(json);
}

// A LIKE pattern that finds `text` anywhere, its own % _ and \ taken as
// they are.
std::string containsPattern(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  pattern.push_back('%');
  return pattern;
}

}  // namespace

Result<std::string_view> participantColumn(std::string_view field) {
  for (const auto& f : ParticipantModel::table().fields)
    if (!field.empty() && equalsIgnoreCaseAscii(f.column, field)) return std::string_view(f.column);
  return fail("Field \"" + std::string(field) + "\" names no column of participant_models");
}

Result<void> GetAllParticipants(Model& m) {
  return selectAllParticipants(m, m.Participants);
}

Result<void> WriteAllParticipants(Model& m, TextChunks& out, std::vector<std::string>& contests) {
  static const int contestColumn = ParticipantModel::table().indexOf("Contest");
  // The contests of each part of the list, numbered in the order they come.
  std::array<TextIds, 2> seen;
  auto noteContest = [&](int part, const db::Row& row) {
    seen[static_cast<size_t>(part)].insert(row.text(contestColumn));
  };
  TF_TRY(selectAllParticipants(m, JsonListOut<ParticipantModel>{out, noteContest}));
  for (uint32_t id = 0; id < seen[0].size(); ++id) contests.emplace_back(seen[0].text(id));
  for (uint32_t id = 0; id < seen[1].size(); ++id)
    if (!seen[0].find(seen[1].text(id))) contests.emplace_back(seen[1].text(id));
  return {};
}

Result<std::vector<ParticipantModel>> GetParticipant(Model& m, std::string_view field,
                                                     std::string_view value) {
  auto column = TF_TRY(participantColumn(field));
  auto db = TF_TRY(m.database());
  const db::Value bound = value;
  return selectLive<ParticipantModel>(*db, std::string(column) + " = ?",
                                      std::span<const db::Value>(&bound, 1));
}

Result<ParticipantModel> CreateParticipant(Model& m, std::string_view body) {
  auto db = TF_TRY(m.database());
  auto participant = participantFromBody(body);
  if (!participant) return participant;
  TF_TRY(insertRecord(*db, *participant, m.clock->now()));
  return participant;
}

Result<ParticipantModel> UpdateParticipant(Model& m, std::string_view body) {
  auto db = TF_TRY(m.database());
  auto participant = participantFromBody(body);
  if (!participant) return participant;
  TF_TRY(updateRecordById(*db, *participant, m.clock->now()));
  return participant;
}

Result<void> DeleteParticipant(Model& m, std::string_view field, std::string_view value) {
  auto column = TF_TRY(participantColumn(field));
  auto db = TF_TRY(m.database());
  return db->run("DELETE FROM participant_models WHERE " + std::string(column) + " = ?", {value});
}

Result<ParticipantPage> SearchParticipants(Model& m, std::string_view search, int64_t offset,
                                           int64_t limit) {
  auto db = TF_TRY(m.database());
  std::string where;
  std::vector<db::Value> params;
  const std::string pattern = containsPattern(search);
  if (!search.empty()) {
    where =
        "(bib LIKE ?1 ESCAPE '\\' OR name LIKE ?1 ESCAPE '\\' OR id_code LIKE ?1 ESCAPE '\\' "
        "OR chip_code LIKE ?1 ESCAPE '\\')";
    params.emplace_back(std::string_view(pattern));
  }
  ParticipantPage page;
  TF_TRY(db->query("SELECT COUNT(*) FROM participant_models WHERE deleted_at IS NULL" +
                       (where.empty() ? std::string() : " AND " + where),
                   params, [&](const db::Row& row) { page.total = row.int64(0); }));
  TF_TRY(selectLiveInto(page.participants, *db, where, params,
                        Selection{.limit = limit, .offset = offset}));
  return page;
}

Result<void> DeleteAllParticipants(Model& m) {
  auto db = TF_TRY(m.database());
  return db->run("DELETE FROM participant_models");
}

Result<void> ReplaceAllParticipants(Model& m, std::vector<ParticipantModel>& participants) {
  auto db = TF_TRY(m.database());
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  TF_TRY(db->run("DELETE FROM participant_models"));
  TF_TRY(insertRecords(*db, std::span<ParticipantModel>(participants), m.clock->now()));
  return transaction.commit();
}

Result<int64_t> CountParticipants(Model& m) {
  auto db = TF_TRY(m.database());
  int64_t count = 0;
  TF_TRY(db->query("SELECT COUNT(*) FROM participant_models", {},
                   [&](const db::Row& row) { count = row.int64(0); }));
  return count;
}

}  // namespace tf
