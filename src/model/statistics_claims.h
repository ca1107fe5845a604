// The figures of the kit pick-up's progress: how many runners collected, in
// all, per contest, per day and per hour. A runner is counted by ID number,
// so several pick-ups of one runner count once in each group; a pick-up
// without an ID number counts as its bib's runner, so runners who gave none
// do not all collapse into one.
//
// Computed afresh on every call in one read of the pick-up records, every
// row counted (marked ones too). A record whose PrintTime is no date and
// time counts in no figure. Used under the request lock only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/model_fwd.h"
#include "model/statistics.h"
#include "util/error.h"

namespace tf {

struct ClaimStatistics {
  // Distinct runners (see above).
  int64_t count = 0;
  // Distinct runners per contest, in byte order of the contest.
  std::vector<CountPair> contests;
  // Distinct runners per day "MM-DD" of PrintTime, in order of the label
  // (the same day of different years shares a label).
  std::vector<CountPair> days;
  // Per date "YYYY-MM-DD" with pick-ups, the distinct runners per hour
  // of the day (0 to 23).
  std::map<std::string, std::array<int64_t, 24>> hourly;
};

// PrintTime is read in the time forms of the event file (a bare date is
// midnight) and counted at its own wall-clock time. A failed read is
// returned.
Result<ClaimStatistics> GetClaimStatistics(Model& m);

}  // namespace tf
