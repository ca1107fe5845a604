// Pick-up records: one row per kit hand-out, named on every station by its
// UUID, with a copy of the runner's identity at that moment. Also the
// marking of the participant as printed (IsPrint "1"), and the batch writer
// that takes the pick-up records of another station.
//
// Used only under the request lock, like everything on M.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_fwd.h"
#include "model/records.h"
#include "util/error.h"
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

// The newest pick-ups of one station, newest first, at most `limit`, as
// their JSON list.
Result<void> GetLatestPickUps(Model& m, std::string_view station, int64_t limit, TextChunks& out);

// Marks the first live participant with the bib as printed (IsPrint "1",
// UpdatedAt now). A bib nobody has fails with "record not found".
Result<void> SetIsPrint(Model& m, std::string_view bib);

// What a pick-up record carries beside the runner's identity.
struct PickUpMarks {
  std::string Station;  // the station that handed the kit out
  bool Again = false;   // a second ticket asked for on purpose
  bool PlatformPending = false;
  bool HostPending = false;
};

// Marks the runner printed and records the pick-up under `uuid`, both or
// neither: the last local step of a pick-up, and all of one passed on by an
// extension station.
Result<void> RecordPickUp(Model& m, std::string_view bib, std::string_view uuid,
                          const PickUpMarks& marks = {});

// Where and when a runner's kit went out: the first live pick-up record of
// the bib; for a runner marked printed without any record (a list imported
// so), empty texts.
struct PickedUp {
  std::string Station;
  std::string PrintTime;
};
Result<std::optional<PickedUp>> FindPickUp(Model& m, std::string_view bib);

// Records the pick-up unless the runner's kit is already out (and `marks`
// asks for no second ticket), in one transaction: the check and the record
// cannot be split by another pick-up of the same runner. Gives where the kit
// went before when it refuses; fails with "record not found" for a bib no
// runner has.
Result<std::optional<PickedUp>> ClaimPickUp(Model& m, std::string_view bib, std::string_view uuid,
                                            const PickUpMarks& marks);

// Takes back the pick-up under `uuid` (its ticket never came out): the record
// goes, and the runner is no longer marked printed unless another of its
// pick-up records stays. Nothing to take back is no failure.
Result<void> ReleasePickUp(Model& m, std::string_view uuid);

// The pick-ups whose platform notification is still to be sent, oldest
// first, at most `limit`.
Result<std::vector<DistributeData>> PendingPlatformNotices(Model& m, int64_t limit);
// The notification of the pick-up was taken by the platform.
Result<void> ClearPlatformPending(Model& m, std::string_view uuid);
// The pick-ups that the host station has not taken yet, oldest first.
Result<std::vector<DistributeData>> PendingForHost(Model& m);
// The host took these pick-ups.
Result<void> ClearHostPending(Model& m, const std::vector<std::string>& uuids);

struct DeskCounts {
  int64_t PlatformPending = 0;
  int64_t HostPending = 0;
};
Result<DeskCounts> CountPendingPickUps(Model& m);

// Every runner handed out more than once where a later hand-out was no
// second ticket asked for on purpose, by bib, each with all its pick-ups in
// the order they were stored.
struct DoubleHandOut {
  std::string Bib;
  std::string Name;
  std::vector<DistributeData> PickUps;
};
Result<std::vector<DoubleHandOut>> ListDoubleHandOuts(Model& m);

// The event's pick-ups as other stations need them to refuse a second
// hand-out: [{"Bib":..,"PrintTime":..,"Station":..}, ...], oldest first.
Result<std::string> PickUpClaimsJson(Model& m);

// Adds the records whose UUID this station lacks (the new rows get their
// own ID and times; PrintTime is the incoming CreatedAt as local wall-clock
// time of its own offset) and marks every bib of the list as printed, both
// in one transaction: a failure rolls all of it back and is returned. One
// batch of a merge.
Result<void> writeDataToDistributeRecords(Model& m, const std::vector<DistributeData>& records);

// Marks every live participant whose bib is in the list as printed, in one
// transaction.
Result<void> updateIsPrintStatusAfterWrite(Model& m, const std::vector<DistributeData>& records);

}  // namespace tf
