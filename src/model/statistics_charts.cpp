#include "model/statistics_charts.h"

#include <algorithm>
#include <map>

#include "db/database.h"
#include "model/model.h"
#include "model/participant_vocabulary.h"
#include "util/text_ids.h"

namespace tf {

namespace {

// What the figures need of the chip codes, by their number in a TextIds:
// the participant with the lowest id that holds the code (positions of its
// gender and contest in the participant tallies) and the latest check.
struct Chips {
  static constexpr uint32_t kNobody = UINT32_MAX;
  TextIds codes;
  std::vector<uint32_t> ownerGender, ownerContest;
  std::vector<char> checked;
  std::vector<Time> latest;

  uint32_t add(std::string_view code) {
    auto [id, fresh] = codes.insert(code);
    if (fresh) {
      ownerGender.push_back(kNobody);
      ownerContest.push_back(kNobody);
      checked.push_back(false);
      latest.emplace_back();
    }
    return id;
  }
};

// Nations by first appearance: the first ten texts keep a pair each, every
// later one counts under "其他" (added to a "其他" among the ten when there
// is one), which goes last.
class NationTally {
 public:
  void add(std::string_view nation) {
    if (CountPair* pair = kept_.find(nation))
      ++pair->Value;
    else if (kept_.pairs().size() < kNationsShown)
      kept_.add(nation);
    else
      ++others_;
  }

  std::vector<CountPair> sorted() {
    if (others_) kept_.add(kOtherGroup, others_);
    auto pairs = kept_.take();
    sortByCount(pairs);
    std::stable_partition(pairs.begin(), pairs.end(),
                          [](const CountPair& p) { return p.Name != kOtherGroup; });
    return pairs;
  }

 private:
  CountTally kept_;
  int64_t others_ = 0;
};

bool later(const Time& a, const Time& b) {
  return a.unixSeconds != b.unixSeconds ? a.unixSeconds > b.unixSeconds : a.nanos > b.nanos;
}

// The stored time, or the zero time for a missing or unreadable one.
Time storedTime(const db::Row& row, int column) {
  return row.isNull(column) ? Time{} : parseStored(row.text(column)).value_or(Time{});
}

std::string_view checkedGender(std::string_view gender) {
  if (gender == "M" || gender == "男") return "男";
  if (gender == "F" || gender == "女") return "女";
  return {};
}

// The position of the ID number's age group in kAgeGroups.
size_t ageGroupOf(std::string_view idCode, const CivilDate& today) {
  if (auto age = calculateAgeFromIDCard(idCode, today); age && *age >= 10 && *age < 80)
    return static_cast<size_t>(*age - 10) / 10;
  return kAgeGroups.size() - 1;
}

std::vector<CountPair> ageGroupPairs(const std::array<int64_t, kAgeGroups.size()>& counts) {
  std::vector<CountPair> groups;
  for (size_t i = 0; i < kAgeGroups.size(); ++i)
    groups.push_back({counts[i], std::string(kAgeGroups[i])});
  return groups;
}

// The participant figures as read, and the chip codes they hold.
struct Participants {
  CountTally genders, contests;
  NationTally nations;
  std::array<int64_t, kAgeGroups.size()> ageGroups{};
};

// Rows come in id order, so the first holder of a chip code is its owner.
// A participant without a chip code has no chip to check. The tables are
// read straight through (NOT INDEXED): nearly every row is live, and the
// index on deleted_at would cost a look-up in the table for each.
Result<void> readParticipants(db::Database& db, const CivilDate& today, Participants& read,
                              Chips& chips) {
  return db.query(
      "SELECT gender, contest, chip_code, nation, id_code FROM participant_models NOT INDEXED "
      "WHERE deleted_at IS NULL ORDER BY id",
      {}, [&](const db::Row& row) {
        auto gender = static_cast<uint32_t>(read.genders.add(row.text(0)));
        auto contest = static_cast<uint32_t>(read.contests.add(row.text(1)));
        read.nations.add(row.text(3));
        ++read.ageGroups[ageGroupOf(row.text(4), today)];
        if (std::string_view code = row.text(2); !code.empty()) {
          uint32_t chip = chips.add(code);
          if (chips.ownerGender[chip] == Chips::kNobody) {
            chips.ownerGender[chip] = gender;
            chips.ownerContest[chip] = contest;
          }
        }
      });
}

// The latest check of each code; of checks at the same instant the first
// one stands.
Result<void> readChecks(db::Database& db, Chips& chips) {
  return db.query(
      "SELECT chip_code, created_at FROM chip_check_record_models NOT INDEXED "
      "WHERE deleted_at IS NULL ORDER BY id",
      {}, [&](const db::Row& row) {
        uint32_t chip = chips.add(row.text(0));
        Time at = storedTime(row, 1);
        if (!chips.checked[chip] || later(at, chips.latest[chip])) chips.latest[chip] = at;
        chips.checked[chip] = true;
      });
}

std::vector<CountPair> sorted(CountTally& tally) {
  auto pairs = tally.take();
  sortByCount(pairs);
  return pairs;
}

}  // namespace

std::vector<CountPair> CalculateAgeGroupCounts(const std::vector<std::string>& idCodes,
                                               const CivilDate& today) {
  std::array<int64_t, kAgeGroups.size()> counts{};
  for (const std::string& idCode : idCodes) ++counts[ageGroupOf(idCode, today)];
  return ageGroupPairs(counts);
}

Result<ChipCheckCharts> GetChipCheckDataAndParticipants(Model& m, const CivilDate& today) {
  auto db = TF_TRY(m.database());
  Participants participants;
  Chips chips;
  TF_TRY(readParticipants(*db, today, participants, chips));
  TF_TRY(readChecks(*db, chips));
  CountTally& genders = participants.genders;
  CountTally& contests = participants.contests;

  ChipCheckCharts charts;
  // Checked chips by the position of their owner's gender and contest.
  std::vector<int64_t> checkedByGender(genders.pairs().size());
  std::vector<int64_t> checkedByContest(contests.pairs().size());
  std::map<int64_t, int64_t> checksPerDay;
  for (uint32_t chip = 0; chip < chips.codes.size(); ++chip) {
    if (!chips.checked[chip]) continue;
    ++checksPerDay[wallClockDay(chips.latest[chip])];
    if (chips.ownerGender[chip] == Chips::kNobody) continue;
    ++charts.count;
    ++checkedByGender[chips.ownerGender[chip]];
    ++checkedByContest[chips.ownerContest[chip]];
  }
  CountTally checkedGenders, checkedContests;
  for (size_t i = 0; i < checkedByGender.size(); ++i)
    if (auto gender = checkedGender(genders.pairs()[i].Name); checkedByGender[i] && !gender.empty())
      checkedGenders.add(gender, checkedByGender[i]);
  for (size_t i = 0; i < checkedByContest.size(); ++i)
    if (checkedByContest[i]) checkedContests.add(contests.pairs()[i].Name, checkedByContest[i]);
  for (const auto& [day, checked] : checksPerDay)
    charts.dailyCounts.push_back({checked, dateOfDay(day)});

  charts.genderCounts = sorted(checkedGenders);
  charts.contestCounts = sorted(checkedContests);
  charts.pGenderCounts = sorted(genders);
  charts.pContestCounts = sorted(contests);
  charts.nationCounts = participants.nations.sorted();
  charts.ageGroupCounts = ageGroupPairs(participants.ageGroups);
  return charts;
}

}  // namespace tf
