#include "model/statistics_claims.h"

#include <algorithm>
#include <map>
#include <optional>

#include "util/text_map.h"
#include "util/time.h"

namespace tf {

namespace {

// Counts distinct runners per group name: pairs of group and runner are
// collected and counted once each at the end. A group is listed even when
// none of its records names a runner (an ID number that is NULL).
class DistinctPerGroup {
 public:
  void add(const std::string& group, std::optional<uint32_t> runner) {
    auto it = groups_.try_emplace(group, static_cast<uint32_t>(groups_.size())).first;
    if (runner) keys_.push_back(uint64_t{it->second} << 32 | *runner);
  }

  // The groups in byte order of their names.
  std::vector<CountPair> counts() {
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    std::vector<int64_t> perGroup(groups_.size());
    for (uint64_t key : keys_) ++perGroup[key >> 32];
    std::vector<CountPair> out;
    for (const auto& [name, index] : groups_) out.push_back({perGroup[index], name});
    return out;
  }

 private:
  std::map<std::string, uint32_t> groups_;
  std::vector<uint64_t> keys_;
};

}  // namespace

Result<ClaimStatistics> GetClaimStatistics(Model& m) {
  auto db = m.database();
  if (!db) return std::unexpected(db.error());
  TextMap<uint32_t> runners;
  DistinctPerGroup total, contests, days, hours;
  std::string contest;
  TF_TRY((*db)->query(
      "SELECT id_code, contest, print_time FROM distribute_data", {}, [&](const db::Row& row) {
        auto printed = row.isNull(2) ? std::nullopt : parseStored(row.text(2));
        if (!printed) return;
        std::optional<uint32_t> runner;
        if (!row.isNull(0)) {
          auto it = runners.find(row.text(0));
          if (it == runners.end())
            it = runners.emplace(row.text(0), static_cast<uint32_t>(runners.size())).first;
          runner = it->second;
        }
        const std::string plain = formatPlain(*printed);  // YYYY-MM-DD hh:mm:ss
        contest = row.text(1);
        total.add({}, runner);
        contests.add(contest, runner);
        days.add(plain.substr(5, 5), runner);
        hours.add(plain.substr(0, 13), runner);
      }));

  ClaimStatistics stats;
  auto all = total.counts();
  stats.count = all.empty() ? 0 : all.front().Value;
  stats.contests = contests.counts();
  stats.days = days.counts();
  for (const auto& [runnersThen, hour] : hours.counts()) {
    auto& perHour = stats.hourly.try_emplace(hour.substr(0, 10)).first->second;
    perHour[static_cast<size_t>((hour[11] - '0') * 10 + (hour[12] - '0'))] = runnersThen;
  }
  return stats;
}

}  // namespace tf
