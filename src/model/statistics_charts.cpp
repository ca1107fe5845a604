#include "model/statistics_charts.h"

#include <algorithm>
#include <map>

#include "model/participant_vocabulary.h"
#include "util/text_map.h"

namespace tf {

namespace {

// The participant a checked chip belongs to: what its figures need.
struct ChipOwner {
  std::string gender;
  std::string contest;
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

struct ParticipantFigures {
  TextMap<ChipOwner> owners;  // chip code -> participant with the lowest id
  std::vector<std::string> idCodes;
};

Result<ParticipantFigures> readParticipants(db::Database& db, ChipCheckCharts& charts) {
  ParticipantFigures read;
  CountTally genders, contests;
  NationTally nations;
  TF_TRY(
      db.query("SELECT gender, contest, chip_code, nation, id_code FROM participant_models "
               "WHERE deleted_at IS NULL ORDER BY id",
               {}, [&](const db::Row& row) {
                 std::string_view gender = row.text(0), contest = row.text(1), chip = row.text(2);
                 genders.add(gender);
                 contests.add(contest);
                 nations.add(row.text(3));
                 read.idCodes.emplace_back(row.text(4));
                 // Rows come in id order, so the first holder of a chip is kept. A
                 // participant without a chip code has no chip to check.
                 if (!chip.empty() && !read.owners.contains(chip))
                   read.owners.emplace(std::string(chip),
                                       ChipOwner{std::string(gender), std::string(contest)});
               }));
  charts.pGenderCounts = genders.take();
  charts.pContestCounts = contests.take();
  charts.nationCounts = nations.sorted();
  sortByCount(charts.pGenderCounts);
  sortByCount(charts.pContestCounts);
  return read;
}

// Each chip code with the time of its latest check; of checks at the same
// instant the first one stands.
Result<TextMap<Time>> readLatestChecks(db::Database& db) {
  TextMap<Time> latest;
  TF_TRY(
      db.query("SELECT chip_code, created_at FROM chip_check_record_models "
               "WHERE deleted_at IS NULL ORDER BY id",
               {}, [&](const db::Row& row) {
                 std::string_view chip = row.text(0);
                 Time at = storedTime(row, 1);
                 if (auto it = latest.find(chip); it == latest.end())
                   latest.emplace(std::string(chip), at);
                 else if (later(at, it->second))
                   it->second = at;
               }));
  return latest;
}

}  // namespace

std::vector<CountPair> CalculateAgeGroupCounts(const std::vector<std::string>& idCodes,
                                               const CivilDate& today) {
  std::vector<CountPair> groups;
  for (std::string_view name : kAgeGroups) groups.push_back({0, std::string(name)});
  for (const std::string& idCode : idCodes) {
    size_t group = kAgeGroups.size() - 1;
    if (auto age = calculateAgeFromIDCard(idCode, today); age && *age >= 10 && *age < 80)
      group = static_cast<size_t>(*age - 10) / 10;
    ++groups[group].Value;
  }
  return groups;
}

Result<ChipCheckCharts> GetChipCheckDataAndParticipants(Model& m, const CivilDate& today) {
  auto db = m.database();
  if (!db) return std::unexpected(db.error());
  ChipCheckCharts charts;
  auto participants = readParticipants(**db, charts);
  if (!participants) return std::unexpected(participants.error());
  charts.ageGroupCounts = CalculateAgeGroupCounts(participants->idCodes, today);

  auto latest = readLatestChecks(**db);
  if (!latest) return std::unexpected(latest.error());
  CountTally genders, contests;
  std::map<std::string, int64_t, std::less<>> days;
  for (const auto& [chip, at] : *latest) {
    ++days[formatPlain(at).substr(0, 10)];
    auto owner = participants->owners.find(chip);
    if (owner == participants->owners.end()) continue;
    ++charts.count;
    if (auto gender = checkedGender(owner->second.gender); !gender.empty()) genders.add(gender);
    contests.add(owner->second.contest);
  }
  charts.genderCounts = genders.take();
  charts.contestCounts = contests.take();
  sortByCount(charts.genderCounts);
  sortByCount(charts.contestCounts);
  for (auto& [date, chips] : days) charts.dailyCounts.push_back({chips, date});
  return charts;
}

}  // namespace tf
