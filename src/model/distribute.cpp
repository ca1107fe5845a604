#include "model/distribute.h"

#include <map>

#include "model/model.h"
#include "model/participant.h"
#include "model/record_access.h"
#include "model/record_rows_json.h"
#include "model/record_sql.h"
#include "util/console.h"
#include "util/json_text.h"

namespace tf {

namespace {

// The first live pick-up record with the UUID, if any.
Result<bool> hasUuid(db::Database& db, std::string_view uuid) {
  bool found = false;
  const db::Value params[] = {uuid};
  TF_TRY(
      db.query("SELECT id FROM distribute_data WHERE uuid = ? AND deleted_at IS NULL "
               "ORDER BY id LIMIT 1",
               params, [&](const db::Row&) { found = true; }));
  return found;
}

// Sets IsPrint "1" and UpdatedAt now, and nothing else, on the live
// participants the condition (with one parameter) selects.
Result<void> markPrinted(Model& m, db::Database& db, std::string_view where,
                         const db::Value& value) {
  ParticipantModel mark;
  mark.IsPrint = "1";
  return updateLiveRows(db, mark, m.clock->now(), where, std::span<const db::Value>(&value, 1));
}

}  // namespace

std::map<std::string, std::string> DistributeData::getTagMap2(std::string_view annotation) {
  std::map<std::string, std::string> out;
  auto which = annotationNamed(annotation);
  // Fields with the same annotation text share one key, and the last of them wins.
  for (const auto& f : table().fields)
    out[std::string(which ? annotationOf(f, *which) : std::string_view())] = f.name;
  return out;
}

std::string DistributeData::getValue2(std::string_view fieldName) const {
  return fieldTextByName(*this, fieldName);
}

namespace {

Result<void> createPickUpRecord(Model& m, std::string_view bib, std::string_view uuid,
                                const PickUpMarks& marks) {
  if (!m.DB || bib.empty()) return {};
  db::Database& db = *m.DB;
  auto participants = GetParticipant(m, "Bib", bib);
  if (!participants) {
    console::line(participants.error().message);
    return std::unexpected(participants.error());
  }
  if (participants->empty()) return {};
  const ParticipantModel& p = participants->front();
  DistributeData record;
  record.UUID = uuid;
  record.Bib = bib;
  record.Name = p.Name;
  record.Gender = p.Gender;
  record.Contest = p.Contest;
  record.IdCode = p.IdCode;
  record.RepresentativeName = p.UserDefinedValue1;
  record.RepresentativeIdCode = p.UserDefinedValue2;
  record.RepresentativePhone = p.UserDefinedValue3;
  record.PrintTime = formatPlain(m.clock->now());
  record.Station = marks.Station;
  record.Again = marks.Again ? "1" : "";
  record.PlatformPending = marks.PlatformPending ? "1" : "";
  record.HostPending = marks.HostPending ? "1" : "";

  auto found = hasUuid(db, uuid);
  if (!found) {
    console::line(found.error().message);
    return std::unexpected(found.error());
  }
  if (*found) return {};
  if (auto inserted = insertRecord(db, record, m.clock->now()); !inserted) {
    console::line(inserted.error().message);
    return inserted;
  }
  return {};
}

// Sets a pending mark ("platform_pending", "host_pending") to the empty text
// on the live records with the UUID.
Result<void> clearMark(db::Database& db, std::string_view column, std::string_view uuid) {
  const db::Value params[] = {uuid};
  return db.run("UPDATE distribute_data SET " + std::string(column) +
                    " = '' WHERE uuid = ? AND deleted_at IS NULL",
                params);
}

}  // namespace

Result<void> CreatDistributeData(Model& m, std::string_view bib, std::string_view uuid) {
  return createPickUpRecord(m, bib, uuid, {});
}

namespace {
template <class Out>
Result<void> selectPickUps(Model& m, int64_t limit, Out&& out) {
  auto db = TF_TRY(m.connected());
  return selectLiveInto(out, *db, {}, {}, {.newestFirst = false, .limit = limit});
}
}  // namespace

Result<void> GetAllDistributeData(Model& m, int64_t limit) {
  return selectPickUps(m, limit, m.DistributeRecords);
}

Result<void> GetAllDistributeData(Model& m, int64_t limit, TextChunks& out) {
  return selectPickUps(m, limit, JsonListOut<DistributeData>{out});
}

Result<void> GetLatestPickUps(Model& m, std::string_view station, int64_t limit, TextChunks& out) {
  auto db = TF_TRY(m.connected());
  const db::Value params[] = {station};
  return selectLiveInto(JsonListOut<DistributeData>{out}, *db, "station = ?", params,
                        {.newestFirst = true, .limit = limit});
}

// Marks by id, so only the first participant with the bib changes even when several share it.
Result<void> SetIsPrint(Model& m, std::string_view bib) {
  auto db = TF_TRY(m.connected());
  auto participants = TF_TRY(GetParticipant(m, "Bib", bib));
  if (participants.empty()) return fail(kRecordNotFound);
  return markPrinted(m, *db, "id = ?", static_cast<int64_t>(participants.front().ID));
}

namespace {
// The runner marked and the record made, inside the caller's transaction.
Result<void> markAndRecord(Model& m, std::string_view bib, std::string_view uuid,
                           const PickUpMarks& marks) {
  TF_TRY(SetIsPrint(m, bib));
  return createPickUpRecord(m, bib, uuid, marks);
}
}  // namespace

Result<void> RecordPickUp(Model& m, std::string_view bib, std::string_view uuid,
                          const PickUpMarks& marks) {
  auto db = TF_TRY(m.database());
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  TF_TRY(markAndRecord(m, bib, uuid, marks));
  return transaction.commit();
}

Result<std::optional<PickedUp>> FindPickUp(Model& m, std::string_view bib) {
  auto db = TF_TRY(m.database());
  std::optional<PickedUp> found;
  const db::Value params[] = {bib};
  TF_TRY(
      db->query("SELECT station, print_time FROM distribute_data "
                "WHERE bib = ? AND deleted_at IS NULL ORDER BY id LIMIT 1",
                params, [&](const db::Row& row) {
                  found = PickedUp{std::string(row.text(0)), std::string(row.text(1))};
                }));
  if (found) return found;
  TF_TRY(
      db->query("SELECT 1 FROM participant_models "
                "WHERE bib = ? AND is_print = '1' AND deleted_at IS NULL LIMIT 1",
                params, [&](const db::Row&) { found = PickedUp{}; }));
  return found;
}

Result<std::optional<PickedUp>> ClaimPickUp(Model& m, std::string_view bib, std::string_view uuid,
                                            const PickUpMarks& marks) {
  auto db = TF_TRY(m.database());
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  if (!marks.Again) {
    auto before = TF_TRY(FindPickUp(m, bib));
    if (before) return before;
  }
  TF_TRY(markAndRecord(m, bib, uuid, marks));
  TF_TRY(transaction.commit());
  return std::optional<PickedUp>{};
}

Result<void> ReleasePickUp(Model& m, std::string_view uuid) {
  auto db = TF_TRY(m.database());
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  std::optional<std::string> bib;
  const db::Value byUuid[] = {uuid};
  TF_TRY(db->query("SELECT bib FROM distribute_data WHERE uuid = ? AND deleted_at IS NULL", byUuid,
                   [&](const db::Row& row) { bib = std::string(row.text(0)); }));
  if (!bib) return {};
  TF_TRY(db->run("DELETE FROM distribute_data WHERE uuid = ?", byUuid));
  bool othersStay = false;
  const db::Value byBib[] = {std::string_view(*bib)};
  TF_TRY(db->query("SELECT 1 FROM distribute_data WHERE bib = ? AND deleted_at IS NULL LIMIT 1",
                   byBib, [&](const db::Row&) { othersStay = true; }));
  if (!othersStay) {
    const std::string now = formatStored(m.clock->now());
    TF_TRY(
        db->run("UPDATE participant_models SET is_print = '', updated_at = ? "
                "WHERE bib = ? AND deleted_at IS NULL",
                {std::string_view(now), std::string_view(*bib)}));
  }
  return transaction.commit();
}

Result<std::vector<DistributeData>> PendingPlatformNotices(Model& m, int64_t limit) {
  auto db = TF_TRY(m.database());
  const db::Value mark[] = {std::string_view("1")};
  return selectLive<DistributeData>(*db, "platform_pending = ?", mark,
                                    {.newestFirst = false, .limit = limit});
}

Result<void> ClearPlatformPending(Model& m, std::string_view uuid) {
  auto db = TF_TRY(m.database());
  return clearMark(*db, "platform_pending", uuid);
}

Result<std::vector<DistributeData>> PendingForHost(Model& m) {
  auto db = TF_TRY(m.database());
  const db::Value mark[] = {std::string_view("1")};
  return selectLive<DistributeData>(*db, "host_pending = ?", mark, {.newestFirst = false});
}

Result<void> ClearHostPending(Model& m, const std::vector<std::string>& uuids) {
  auto db = TF_TRY(m.database());
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  for (const auto& uuid : uuids) TF_TRY(clearMark(*db, "host_pending", uuid));
  return transaction.commit();
}

Result<DeskCounts> CountPendingPickUps(Model& m) {
  auto db = TF_TRY(m.database());
  DeskCounts counts;
  TF_TRY(
      db->query("SELECT (SELECT count(*) FROM distribute_data WHERE platform_pending = '1' "
                "AND deleted_at IS NULL), (SELECT count(*) FROM distribute_data "
                "WHERE host_pending = '1' AND deleted_at IS NULL)",
                {}, [&](const db::Row& row) {
                  counts.PlatformPending = row.int64(0);
                  counts.HostPending = row.int64(1);
                }));
  return counts;
}

Result<std::vector<DoubleHandOut>> ListDoubleHandOuts(Model& m) {
  auto db = TF_TRY(m.database());
  // Bibs with a later hand-out that was not asked for as a second ticket.
  auto rows = TF_TRY(selectLive<DistributeData>(
      *db,
      "bib IN (SELECT later.bib FROM distribute_data later WHERE later.deleted_at IS NULL "
      "AND coalesce(later.again, '') <> '1' AND EXISTS (SELECT 1 FROM distribute_data first "
      "WHERE first.bib = later.bib AND first.deleted_at IS NULL AND first.id < later.id))",
      {}, {.newestFirst = false}));
  std::vector<DoubleHandOut> doubles;
  std::map<std::string, size_t, std::less<>> at;
  for (auto& row : rows) {
    auto [it, added] = at.try_emplace(row.Bib, doubles.size());
    if (added) doubles.push_back({row.Bib, row.Name, {}});
    doubles[it->second].PickUps.push_back(std::move(row));
  }
  return doubles;
}

Result<std::string> PickUpClaimsJson(Model& m) {
  auto db = TF_TRY(m.database());
  std::string out = "[";
  TF_TRY(
      db->query("SELECT bib, print_time, station FROM distribute_data "
                "WHERE deleted_at IS NULL ORDER BY id",
                {}, [&](const db::Row& row) {
                  if (out.size() > 1) out.push_back(',');
                  out.append("{\"Bib\":");
                  appendJsonString(out, row.text(0));
                  out.append(",\"PrintTime\":");
                  appendJsonString(out, row.text(1));
                  out.append(",\"Station\":");
                  appendJsonString(out, row.text(2));
                  out.push_back('}');
                }));
  out.push_back(']');
  return out;
}

namespace {

// The records whose UUID this station lacks, as new rows, inside the
// caller's transaction.
Result<void> insertMissing(db::Database& db, const std::vector<DistributeData>& records,
                           const Time& now) {
  for (const auto& incoming : records) {
    auto found = TF_TRY(hasUuid(db, incoming.UUID));
    if (found) continue;
    DistributeData row;
    row.UUID = incoming.UUID;
    row.Name = incoming.Name;
    row.Gender = incoming.Gender;
    row.Contest = incoming.Contest;
    row.Bib = incoming.Bib;
    row.IdCode = incoming.IdCode;
    row.RepresentativeName = incoming.RepresentativeName;
    row.RepresentativeIdCode = incoming.RepresentativeIdCode;
    row.RepresentativePhone = incoming.RepresentativePhone;
    row.PrintTime = formatPlain(incoming.CreatedAt);
    row.Station = incoming.Station;
    row.Again = incoming.Again == "1" ? "1" : "";
    TF_TRY(insertRecord(db, row, now));
  }
  return {};
}

// Every bib of the records marked printed, inside the caller's transaction.
Result<void> markEveryBib(Model& m, db::Database& db, const std::vector<DistributeData>& records) {
  for (const auto& record : records)
    TF_TRY(markPrinted(m, db, "bib = ?", std::string_view(record.Bib)));
  return {};
}

}  // namespace

Result<void> writeDataToDistributeRecords(Model& m, const std::vector<DistributeData>& records) {
  auto db = TF_TRY(m.connected());
  if (records.empty()) return {};
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  TF_TRY(insertMissing(*db, records, m.clock->now()));
  TF_TRY(markEveryBib(m, *db, records));
  return transaction.commit();
}

Result<void> updateIsPrintStatusAfterWrite(Model& m, const std::vector<DistributeData>& records) {
  auto db = TF_TRY(m.connected());
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  TF_TRY(markEveryBib(m, *db, records));
  return transaction.commit();
}

}  // namespace tf
