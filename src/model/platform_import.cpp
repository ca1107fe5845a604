#include "model/platform_import.h"

#include <span>
#include <string>
#include <unordered_set>

#include "model/model.h"
#include "model/record_sql.h"

namespace tf {

Result<void> InsertParticipantsMarkingPickUps(Model& m,
                                              std::vector<ParticipantModel>& participants) {
  auto db = TF_TRY(m.database());
  auto transaction = TF_TRY(db::Transaction::begin(*db));

  // One read of the picked-up bibs instead of a lookup per runner.
  std::unordered_set<std::string> pickedUp;
  TF_TRY(db->query("SELECT DISTINCT bib FROM distribute_data WHERE deleted_at IS NULL", {},
                   [&](const db::Row& row) { pickedUp.emplace(row.text(0)); }));
  const std::string printed = "1";
  // Must run before the insert, which stores IsPrint. The caller's records are changed and stay
  // marked even if the insert then fails.
  for (auto& p : participants)
    if (pickedUp.contains(p.Bib)) p.IsPrint = printed;

  TF_TRY(insertRecords(*db, std::span<ParticipantModel>(participants), m.clock->now()));
  return transaction.commit();
}

}  // namespace tf
