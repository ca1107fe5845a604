/*
 * Fetches finished statistics from the model and writes them as JSON for the page's charts. Each
 * handler makes one model call, answers a failure envelope if it fails, and otherwise builds an
 * envelope from small JSON fragments. The same counts can be sent in two shapes: as pairs, and as
 * a series with names and values in parallel lists.
 */
#include "api/echarts_data.h"

#include <array>
#include <map>
#include <string>
#include <vector>

#include "model/statistics_charts.h"
#include "model/statistics_claims.h"
#include "util/json_text.h"

namespace tf::api {

namespace {

std::string pairsJson(const std::vector<CountPair>& pairs) {
  std::string out;
  appendCountPairsJson(out, pairs);
  return out;
}

// {"<names>": names of the pairs, "<values>": their counts}, the two keys in
// byte order.
std::string seriesJson(std::string_view namesKey, std::string_view valuesKey,
                       const std::vector<CountPair>& pairs) {
  // The keys are written in the order given, so the caller must pass the lower one first, as in
  // "nationData" before "nationValues". Both lists come from the same pairs, so a name and its
  // count share an index.
  std::string out = "{";
  appendJsonString(out, namesKey);
  out.push_back(':');
  appendNamesJson(out, pairs);
  out.push_back(',');
  appendJsonString(out, valuesKey);
  out.push_back(':');
  appendValuesJson(out, pairs);
  out.push_back('}');
  return out;
}

std::string hourlyJson(const std::map<std::string, std::array<int64_t, 24>>& hourly) {
  std::string out = "{";
  // The map is walked in key order, so the dates come out sorted as text; an empty map gives "{}".
  for (const auto& [date, perHour] : hourly) {
    if (out.size() > 1) out.push_back(',');
    appendJsonString(out, date);
    out.push_back(':');
    for (size_t hour = 0; hour < perHour.size(); ++hour) {
      // Hour 0 opens the list and later hours add a comma. With 24 fixed entries the bracket is
      // always opened, and a day with claims at 9 only still gives 24 numbers, the tenth being its
      // count.
      out.push_back(hour ? ',' : '[');
      appendJsonInt(out, perHour[hour]);
    }
    out.push_back(']');
  }
  out.push_back('}');
  return out;
}

}  // namespace

void EchartsData_chipCheckAndParticipants(http::Context& ctx) {
  auto charts = GetChipCheckDataAndParticipants(M);
  if (!charts) {
    ctx.reply(200, http::Envelope::failure(charts.error().message));
    return;
  }
  http::Envelope answer;
  // Nations and age groups go out in both shapes, while the daily counts are sent only as a
  // series.
  answer.setInt("count", charts->count)
      .setJson("genderCounts", pairsJson(charts->genderCounts))
      .setJson("contestCounts", pairsJson(charts->contestCounts))
      .setJson("pGenderCounts", pairsJson(charts->pGenderCounts))
      .setJson("pContestCounts", pairsJson(charts->pContestCounts))
      .setJson("nationCounts", pairsJson(charts->nationCounts))
      .setJson("ageGroupCounts", pairsJson(charts->ageGroupCounts))
      .setJson("nationChartData", seriesJson("nationData", "nationValues", charts->nationCounts))
      .setJson("ageGroupChartData",
               seriesJson("ageGroupData", "ageGroupValues", charts->ageGroupCounts))
      .setJson("dailyChartData", seriesJson("dailyData", "dailyValues", charts->dailyCounts));
  ctx.reply(200, answer);
}

void EchartsData_claimStatistics(http::Context& ctx) {
  auto stats = GetClaimStatistics(M);
  if (!stats) {
    ctx.reply(200, http::Envelope::failure(stats.error().message));
    return;
  }
  http::Envelope answer;
  // The claims by day come only as a series, and the hourly counts as an object with one 24-number
  // list for each date.
  answer
      .setJson("claimCountsByDay",
               seriesJson("claimCountsByDayX", "claimCountsByDayY", stats->days))
      .setJson("contestCount", pairsJson(stats->contests))
      .setInt("count", stats->count)
      .setJson("hourlyCounts", hourlyJson(stats->hourly));
  ctx.reply(200, answer);
}

}  // namespace tf::api
