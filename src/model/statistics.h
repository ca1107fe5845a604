// Pieces shared by the statistics figures: count pairs (a name with the
// number of things that carry it), tallies of them and their JSON forms,
// and the days of the wall clock that figures are grouped by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/text_ids.h"
#include "util/time.h"

namespace tf {

// One bar or slice of a chart; its JSON form is {"value": ..., "name": ...}.
struct CountPair {
  int64_t Value = 0;
  std::string Name;
  bool operator==(const CountPair&) const = default;
};

// Counts by name; the pairs keep the order in which their names came first.
class CountTally {
 public:
  // Adds `by` to the pair of the name, creating it when first met; gives
  // the pair's position in pairs().
  size_t add(std::string_view name, int64_t by = 1);
  // The pair of the name, or none.
  CountPair* find(std::string_view name);
  const std::vector<CountPair>& pairs() const { return pairs_; }
  std::vector<CountPair> take() { return std::move(pairs_); }

 private:
  TextIds ids_;  // the position of each name's pair
  std::vector<CountPair> pairs_;
};

// Highest count first; equal counts by name in byte order, so that the
// answers repeat.
void sortByCount(std::vector<CountPair>& pairs);

// [{"value":3,"name":"M"},...], or null for no pairs.
void appendCountPairsJson(std::string& out, const std::vector<CountPair>& pairs);
// The names ["M",...] or the values [3,...] of the pairs, in order; null for
// no pairs.
void appendNamesJson(std::string& out, const std::vector<CountPair>& pairs);
void appendValuesJson(std::string& out, const std::vector<CountPair>& pairs);

// Days since 1970-01-01 of the time's date in its own clock (the clock it
// was stored with).
int64_t wallClockDay(const Time& t);
// The date of such a day, "YYYY-MM-DD".
std::string dateOfDay(int64_t day);

}  // namespace tf
