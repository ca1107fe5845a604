// The figures of the statistics page's charts of the participant field
// (gender, contest, nationality, age group over the live participants) and
// of the chip check (the checked chips of participants by gender and
// contest, and the chips checked per day).
//
// Computed afresh on every call in one read of each table: the
// participants once (only the columns the figures need), the chip-check
// records once. Used under the request lock only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_fwd.h"
#include "model/statistics.h"
#include "util/error.h"
#include "util/time.h"

namespace tf {

// The group of everything the named groups leave out: the nations after the
// first ten, and the ages outside the named age groups.
inline constexpr std::string_view kOtherGroup = "其他";

// The age groups in their fixed order: ten whole years each from 10 to 79,
// then every other age and every ID number without a birth date.
inline constexpr std::array<std::string_view, 8> kAgeGroups = {
    "10-20", "20-30", "30-40", "40-50", "50-60", "60-70", "70-80", kOtherGroup};

// The most nations that keep a pair of their own.
inline constexpr size_t kNationsShown = 10;

struct ChipCheckCharts {
  // Checked chips (distinct chip codes) that belong to a live participant,
  // each counted for the one with the lowest id; an empty chip code belongs
  // to nobody.
  int64_t count = 0;
  // Those chips by their participant's gender: "男" for "M" or "男", "女"
  // for "F" or "女"; other gender texts count in neither.
  std::vector<CountPair> genderCounts;
  // Those chips by their participant's contest.
  std::vector<CountPair> contestCounts;
  // All live participants by gender text and by contest.
  std::vector<CountPair> pGenderCounts;
  std::vector<CountPair> pContestCounts;
  // All live participants by nation: the first ten nation texts met (in id
  // order) and "其他" for the rest, "其他" last.
  std::vector<CountPair> nationCounts;
  // All live participants by age group, the groups in their fixed order.
  std::vector<CountPair> ageGroupCounts;
  // Every checked chip code counted once, on the date (YYYY-MM-DD, in the
  // clock it was stored with) of its latest check; earliest date first.
  std::vector<CountPair> dailyCounts;
};

// The figures of the open event database. The lists of counts are ordered
// highest count first, equal counts by name in byte order. Ages are counted
// on the day `today`. A failed read is returned.
Result<ChipCheckCharts> GetChipCheckDataAndParticipants(Model& m,
                                                        const CivilDate& today = localToday());

// The eight age groups, in their fixed order, with the number of ID numbers
// whose calendar-rule age on `today` falls into each; a number that gives
// no birth date counts under "其他".
std::vector<CountPair> CalculateAgeGroupCounts(const std::vector<std::string>& idCodes,
                                               const CivilDate& today = localToday());

}  // namespace tf
