// Pick-up records: one row per kit hand-out, named on every station by its
// UUID, with a copy of the runner's identity at that moment. Also the
// marking of the participant as printed (IsPrint "1"), and the batch writer
// that takes the pick-up records of another station.
//
// Used only under the request lock, like everything on M.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "util/text_chunks.h"

namespace tf {

inline constexpr const char* kRecordNotFound = "record not found";

// Records the pick-up of `bib` under `uuid`, copying the first live
// participant with that bib (the representative from its first three
// user-defined values) and the current local time as PrintTime. Does
// nothing without a database, for an empty bib, for a bib no participant has
// and for a UUID already recorded. A failing lookup or insert is written to
// the console and also returned, so that a caller can tell the user instead
// of reporting a hand-out that was not stored.
Result<void> CreatDistributeData(Model& m, std::string_view bib, std::string_view uuid);

// Loads the live pick-up records, oldest first, at most `limit` of them (0
// none, negative all), into m.DistributeRecords.
Result<void> GetAllDistributeData(Model& m, int64_t limit);
// The same records written as their JSON list into `out`, straight from the
// rows.
Result<void> GetAllDistributeData(Model& m, int64_t limit, TextChunks& out);

// Marks the first live participant with the bib as printed (IsPrint "1",
// UpdatedAt now). A bib nobody has fails with "record not found".
Result<void> SetIsPrint(Model& m, std::string_view bib);

// Marks the runner printed and records the pick-up under `uuid`, both or
// neither: the last local step of a pick-up, and all of one passed on by an
// extension station.
Result<void> RecordPickUp(Model& m, std::string_view bib, std::string_view uuid);

// Adds the records whose UUID this station lacks, in one transaction (the
// new rows get their own ID and times; PrintTime is the incoming CreatedAt as
// local wall-clock time of its own offset), then marks every bib of the list
// as printed. A failure rolls its transaction back and is returned.
Result<void> writeDataToDistributeRecords(Model& m, const std::vector<DistributeData>& records);

// Marks every live participant whose bib is in the list as printed, in one
// transaction.
Result<void> updateIsPrintStatusAfterWrite(Model& m, const std::vector<DistributeData>& records);

}  // namespace tf
