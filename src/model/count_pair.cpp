/*
 * Counts things by name, orders the counts and writes them as JSON lists. The pairs sit in a
 * vector in order of first appearance, and index_ maps each name to its position there. The three
 * writers share appendList, which handles commas and the empty case.
 */
#include "model/count_pair.h"

#include <algorithm>

#include "util/json_text.h"

namespace tf {

void CountTally::add(std::string_view name, int64_t by) {
  if (CountPair* pair = find(name)) {
    pair->Value += by;
    return;
  }
  // The size before the push is the position of the new pair: the third name gets 2.
  index_.emplace(std::string(name), pairs_.size());
  pairs_.push_back({by, std::string(name)});
}

// The pointer goes into the vector, so it is valid only until add() creates another pair.
CountPair* CountTally::find(std::string_view name) {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &pairs_[it->second];
}

void sortByCount(std::vector<CountPair>& pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const CountPair& a, const CountPair& b) {
    // M 3, F 5 and A 3 come out as F 5, A 3, M 3.
    return a.Value != b.Value ? a.Value > b.Value : a.Name < b.Name;
  });
}

namespace {

template <class Write>
void appendList(std::string& out, const std::vector<CountPair>& pairs, Write&& write) {
  if (pairs.empty()) {
    out += "null";
    return;
  }
  out.push_back('[');
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out.push_back(',');
    write(pairs[i]);
  }
  out.push_back(']');
}

}  // namespace

void appendCountPairsJson(std::string& out, const std::vector<CountPair>& pairs) {
  appendList(out, pairs, [&](const CountPair& p) {
    out += "{\"value\":";
    appendJsonInt(out, p.Value);
    out += ",\"name\":";
    appendJsonString(out, p.Name);
    out.push_back('}');
  });
}

void appendNamesJson(std::string& out, const std::vector<CountPair>& pairs) {
  appendList(out, pairs, [&](const CountPair& p) { appendJsonString(out, p.Name); });
}

void appendValuesJson(std::string& out, const std::vector<CountPair>& pairs) {
  appendList(out, pairs, [&](const CountPair& p) { appendJsonInt(out, p.Value); });
}

}  // namespace tf
