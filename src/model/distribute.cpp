/*
 * Keeps the pick-up records and the printed mark on the participants they belong to. RecordPickUp
 * does both for one bib in a single transaction: SetIsPrint, then CreatDistributeData. For a list
 * of records, writeDataToDistributeRecords inserts the new ones and then has
 * updateIsPrintStatusAfterWrite set the marks in a second transaction. The UUID tells whether a
 * record is already stored, so a repeated request adds no second row.
 */
#include "model/distribute.h"

#include "model/participant.h"
#include "model/record_access.h"
#include "model/record_rows_json.h"
#include "model/record_sql.h"
#include "util/console.h"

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

// Copies the first participant with the bib into a new record. No open database, an empty bib, an
// unknown bib and a known UUID all count as success with nothing stored; failed lookups and
// inserts are printed and returned.
Result<void> CreatDistributeData(Model& m, std::string_view bib, std::string_view uuid) {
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

// Marks by id, so only the first participant with the bib changes even when several share it.
Result<void> SetIsPrint(Model& m, std::string_view bib) {
  auto db = TF_TRY(m.connected());
  auto participants = TF_TRY(GetParticipant(m, "Bib", bib));
  if (participants.empty()) return fail(kRecordNotFound);
  return markPrinted(m, *db, "id = ?", static_cast<int64_t>(participants.front().ID));
}

// SetIsPrint comes first because it fails on an unknown bib, where CreatDistributeData would
// report success. A failure in either step returns before the commit, so a mark is not kept
// without its record.
Result<void> RecordPickUp(Model& m, std::string_view bib, std::string_view uuid) {
  auto db = TF_TRY(m.database());
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  TF_TRY(SetIsPrint(m, bib));
  TF_TRY(CreatDistributeData(m, bib, uuid));
  return transaction.commit();
}

Result<void> writeDataToDistributeRecords(Model& m, const std::vector<DistributeData>& records) {
  auto db = TF_TRY(m.connected());
  {
    // The enclosing block ends this transaction before updateIsPrintStatusAfterWrite begins its
    // own.
    auto transaction = TF_TRY(db::Transaction::begin(*db));
    const Time now = m.clock->now();
    for (const auto& incoming : records) {
      // The lookup also sees rows inserted earlier in this loop, so a UUID listed twice is stored
      // once.
      auto found = TF_TRY(hasUuid(*db, incoming.UUID));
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
      // The incoming creation time becomes the print time; the insert itself gets the current
      // time.
      row.PrintTime = formatPlain(incoming.CreatedAt);
      TF_TRY(insertRecord(*db, row, now));
    }
    TF_TRY(transaction.commit());
  }
  // The whole list is passed on, skipped records included: if marking failed after an earlier
  // commit, sending the list again still sets the marks.
  return updateIsPrintStatusAfterWrite(m, records);
}

// Unlike SetIsPrint, this marks every live participant with the bib. One failed update returns
// before the commit.
Result<void> updateIsPrintStatusAfterWrite(Model& m, const std::vector<DistributeData>& records) {
  auto db = TF_TRY(m.connected());
  auto transaction = TF_TRY(db::Transaction::begin(*db));
  for (const auto& record : records)
    TF_TRY(markPrinted(m, *db, "bib = ?", std::string_view(record.Bib)));
  return transaction.commit();
}

}  // namespace tf
