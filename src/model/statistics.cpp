/*
 * Counts things by name, orders the counts and writes them as JSON, and converts between times,
 * day numbers and dates. The three JSON writers share appendList and differ only in what they
 * write for a pair.
 */
#include "model/statistics.h"

#include <algorithm>

#include "util/json_text.h"

namespace tf {

// An id doubles as the index into pairs_, so a pair is appended exactly when the name is new. A
// pointer from find may dangle once a new name is added, and after take() the ids no longer match
// any pairs.
size_t CountTally::add(std::string_view name, int64_t by) {
  auto [id, fresh] = ids_.insert(name);
  if (fresh) pairs_.push_back({0, std::string(name)});
  pairs_[id].Value += by;
  return id;
}

CountPair* CountTally::find(std::string_view name) {
  auto id = ids_.find(name);
  return id ? &pairs_[*id] : nullptr;
}

void sortByCount(std::vector<CountPair>& pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const CountPair& a, const CountPair& b) {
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

int64_t wallClockDay(const Time& t) {
  int64_t local = t.unixSeconds + t.offsetSeconds;
  // Rounds down, also before 1970: -1 second gives day -1, where plain division would give day 0.
  return local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
}

std::string dateOfDay(int64_t day) {
  // Offset 0 keeps the date from shifting to a neighbouring day.
  return formatPlain(Time{day * 86400, 0, 0}).substr(0, 10);
}

}  // namespace tf
