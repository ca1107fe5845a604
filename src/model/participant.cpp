#include "model/participant.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "model/model.h"
#include "model/record_from_json.h"
#include "model/record_rows_json.h"
#include "model/record_sql.h"
#include "util/console.h"
#include "util/strings.h"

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

// The distinct contests of the live participants in the order of their
// first ids, NULL read as the empty text, found in the contest index: one
// seek for each distinct contest and one for its first live row, however
// many participants there are. Texts sort before blobs in the index, so
// the texts are walked up to the first blob and the blobs (which another
// writer may leave) are taken apart.
Result<std::vector<std::string>> contestsInOrder(db::Database& db) {
  std::vector<std::pair<int64_t, std::string>> firsts;
  // Builds a row callback that pairs the id in column 0 with the given contest. The null test
  // matters for min(id), which yields one row holding NULL when nothing matches.
  auto noteFirst = [&](std::string contest) {
    return [&firsts, contest = std::move(contest)](const db::Row& row) {
      if (!row.isNull(0)) firsts.emplace_back(row.int64(0), contest);
    };
  };
  // The plus sign before deleted_at keeps SQLite from choosing an index on that column, so the
  // contest index serves the search.
  TF_TRY(
      db.query("SELECT min(id) FROM participant_models WHERE contest IS NULL AND "
               "+deleted_at IS NULL",
               {}, noteFirst({})));
  // From the empty text (the least) on, then past each contest found.
  std::optional<std::string> contest;
  // With the contests "", "10K" and "5K", the first round uses >= and finds "", the next two use >
  // and find "10K" and "5K", and the fourth finds nothing and ends the loop. This walk also visits
  // contests that only marked rows hold; the id query below then returns no row, so they are not
  // listed.
  for (bool first = true;; first = false) {
    const db::Value after = first ? std::string_view() : std::string_view(*contest);
    // A separate variable, because the bound value still views the text in contest while the query
    // runs.
    std::optional<std::string> found;
    TF_TRY(db.query(first ? "SELECT contest FROM participant_models WHERE contest >= ? AND "
                            "contest < x'' ORDER BY contest LIMIT 1"
                          : "SELECT contest FROM participant_models WHERE contest > ? AND "
                            "contest < x'' ORDER BY contest LIMIT 1",
                    std::span<const db::Value>(&after, 1),
                    [&](const db::Row& row) { found.emplace(row.text(0)); }));
    contest = std::move(found);
    if (!contest) break;
    const db::Value value = std::string_view(*contest);
    TF_TRY(
        db.query("SELECT id FROM participant_models WHERE contest = ? AND +deleted_at IS NULL "
                 "ORDER BY id LIMIT 1",
                 std::span<const db::Value>(&value, 1), noteFirst(*contest)));
  }
  TF_TRY(
      db.query("SELECT min(id), contest FROM participant_models WHERE contest >= x'' AND "
               "+deleted_at IS NULL GROUP BY contest",
               {}, [&](const db::Row& row) { firsts.emplace_back(row.int64(0), row.text(1)); }));
  // Pairs sort by id first, which gives the order of first appearance. Duplicates can remain,
  // since NULL and the empty text both read as "": with NULL first at id 7, "" at id 3 and "10K"
  // at id 5, the result is "", "10K".
  std::sort(firsts.begin(), firsts.end());
  std::vector<std::string> contests;
  std::unordered_set<std::string> seen;
  for (auto& [id, text] : firsts)
    if (seen.insert(text).second) contests.push_back(std::move(text));
  return contests;
}

// A LIKE pattern that finds `text` anywhere, its own % _ and \ taken as
// they are.
std::string containsPattern(std::string_view text) {
  // For example, 50%_a becomes %50\%\_a%. The backslash only works as an escape in a statement
  // that says ESCAPE '\', as the search does.
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  pattern.push_back('%');
  return pattern;
}

}  // namespace

// The returned view points into the table description, not into the argument, so it outlives the
// request text. An empty field matches nothing and takes the failure below.
Result<std::string_view> participantColumn(std::string_view field) {
  for (const auto& f : ParticipantModel::table().fields)
    if (!field.empty() && equalsIgnoreCaseAscii(f.column, field)) return std::string_view(f.column);
  return fail("Field \"" + std::string(field) + "\" names no column of participant_models");
}

Result<void> GetAllParticipants(Model& m) {
  return selectAllParticipants(m, m.Participants);
}

Result<ParticipantListing> ListAllParticipants(Model& m, PieceMemory memory) {
  auto db = TF_TRY(m.connected());
  ParticipantListing listing;
  listing.rows = TF_TRY(LiveRowsStream<ParticipantModel>::open(*db, memory));
  // Read through the stream's own view rather than the model's connection, so the rows must be
  // opened first; that is what keeps the contests in step with the rows sent.
  listing.contests = TF_TRY(contestsInOrder(listing.rows->view()));
  return listing;
}

Result<std::vector<ParticipantModel>> GetParticipant(Model& m, std::string_view field,
                                                     std::string_view value) {
  // The column is resolved before the database is asked for, so an unknown field is reported as
  // such even when no event file is open.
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
  // Declared outside the branch because params holds only a view of it, and both statements below
  // still need the text.
  const std::string pattern = containsPattern(search);
  // The four comparisons share the single parameter ?1, so one bound value is enough. An empty
  // search adds no condition and binds nothing.
  if (!search.empty()) {
    where =
        "(bib LIKE ?1 ESCAPE '\\' OR name LIKE ?1 ESCAPE '\\' OR id_code LIKE ?1 ESCAPE '\\' "
        "OR chip_code LIKE ?1 ESCAPE '\\')";
    params.emplace_back(std::string_view(pattern));
  }
  ParticipantPage page;
  // The count uses the same filter but neither limit nor offset: with 95 matches, limit 20 and
  // offset 40, the page holds the 41st to 60th match and total is still 95.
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

Result<int64_t> CountParticipants(Model& m) {
  auto db = TF_TRY(m.database());
  int64_t count = 0;
  TF_TRY(db->query("SELECT COUNT(*) FROM participant_models", {},
                   [&](const db::Row& row) { count = row.int64(0); }));
  return count;
}

}  // namespace tf
