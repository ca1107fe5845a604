#include "model/statistics_claims.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "db/database.h"
#include "model/model.h"
#include "util/strings.h"
#include "util/text_ids.h"
#include "util/time.h"

namespace tf {

namespace {

// Numbers found while reading (dates, hours), each given a group number in
// order of its first record.
class NumberGroups {
 public:
  // The group of the number, and whether it came now for the first time.
  std::pair<uint32_t, bool> of(int64_t number) {
    auto [it, fresh] = index_.try_emplace(number, static_cast<uint32_t>(index_.size()));
    return {it->second, fresh};
  }

 private:
  std::unordered_map<int64_t, uint32_t> index_;
};

// Runners per group, each counted once. Most runners fall into one group
// only (one contest, one day, one hour), so each runner's first group is
// counted at once; only a runner seen again in another group makes a pair
// of group and runner, and those pairs are counted once each at the end.
class DistinctRunners {
 public:
  void add(uint32_t group, uint32_t runner) {
    if (group >= counts_.size()) counts_.resize(size_t{group} + 1);
    // Grown by half again at least: runners come one by one.
    if (runner >= firstGroup_.size())
      firstGroup_.resize(std::max(size_t{runner} + 1, firstGroup_.size() * 3 / 2), kNone);
    uint32_t& first = firstGroup_[runner];
    if (first == kNone) {
      first = group;
      ++counts_[group];
    } else if (first != group) {
      again_.push_back(uint64_t{group} << 32 | runner);
    }
  }
  // The number of distinct runners of each group.
  std::vector<int64_t> perGroup() {
    std::sort(again_.begin(), again_.end());
    again_.erase(std::unique(again_.begin(), again_.end()), again_.end());
    for (uint64_t pair : again_) ++counts_[pair >> 32];
    return std::move(counts_);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<int64_t> counts_;
  std::vector<uint32_t> firstGroup_;  // by runner
  std::vector<uint64_t> again_;       // group << 32 | runner, not a first group
};

// The pairs of the named groups, in byte order of the names.
std::vector<CountPair> byName(const TextIds& names, const std::vector<int64_t>& counts) {
  std::vector<CountPair> out;
  for (uint32_t i = 0; i < names.size(); ++i)
    out.push_back({counts[i], std::string(names.text(i))});
  std::sort(out.begin(), out.end(),
            [](const CountPair& a, const CountPair& b) { return a.Name < b.Name; });
  return out;
}

}  // namespace

Result<ClaimStatistics> GetClaimStatistics(Model& m) {
  auto db = TF_TRY(m.database());
  // A runner is a distinct ID number; a pick-up without one is its bib's
  // runner, and one without either a runner of its own. Runners are numbered
  // 3k (k-th ID number), 3k+1 (k-th bib) and 3k+2 (k-th record of neither).
  TextIds idNumbers, bibs, contests, dayLabels;
  uint32_t anonymous = 0;
  NumberGroups dates, hours;          // wall-clock days since 1970; day * 24 + hour
  std::vector<uint32_t> labelOfDate;  // the "MM-DD" label of each date group
  DistinctRunners all, perContest, perDay, perHour;
  std::vector<std::pair<int64_t, size_t>> hourOf;  // the day and hour of each hour group
  auto count = [&](const db::Row& row) {
    auto printed = row.isNull(2) ? std::nullopt : parseStored(row.text(2));
    if (!printed) return;
    uint32_t runner;
    if (!trim(row.text(0)).empty())
      runner = 3 * idNumbers.insert(row.text(0)).first;
    else if (!trim(row.text(3)).empty())
      runner = 3 * bibs.insert(row.text(3)).first + 1;
    else
      runner = 3 * anonymous++ + 2;
    const int64_t day = wallClockDay(*printed);
    const auto hour =
        static_cast<size_t>((printed->unixSeconds + printed->offsetSeconds - day * 86400) / 3600);
    auto [date, newDate] = dates.of(day);
    if (newDate) labelOfDate.push_back(dayLabels.insert(dateOfDay(day).substr(5)).first);
    auto [hourGroup, newHour] = hours.of(day * 24 + static_cast<int64_t>(hour));
    if (newHour) hourOf.emplace_back(day, hour);
    all.add(0, runner);
    perContest.add(contests.insert(row.text(1)).first, runner);
    perDay.add(labelOfDate[date], runner);
    perHour.add(hourGroup, runner);
  };
  TF_TRY(db->query("SELECT id_code, contest, print_time, bib FROM distribute_data", {}, count));

  ClaimStatistics stats;
  auto total = all.perGroup();
  stats.count = total.empty() ? 0 : total[0];
  stats.contests = byName(contests, perContest.perGroup());
  stats.days = byName(dayLabels, perDay.perGroup());
  auto runnersPerHour = perHour.perGroup();
  for (size_t i = 0; i < hourOf.size(); ++i)
    stats.hourly[dateOfDay(hourOf[i].first)][hourOf[i].second] = runnersPerHour[i];
  return stats;
}

}  // namespace tf
