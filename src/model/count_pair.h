// Count pairs: the figures of the statistics charts, a name with the number
// of things that carry it, and the ways the answers write them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/text_map.h"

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
  // Adds `by` to the pair of the name, creating it when first met.
  void add(std::string_view name, int64_t by = 1);
  // The pair of the name, or none.
  CountPair* find(std::string_view name);
  const std::vector<CountPair>& pairs() const { return pairs_; }
  std::vector<CountPair> take() { return std::move(pairs_); }

 private:
  TextMap<size_t> index_;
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

}  // namespace tf
