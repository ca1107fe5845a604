// Reading the Rovaly platform's answers. Each reader takes the answer body
// and gives what the station relies on, or the reason it cannot: a body that
// is no JSON, or a value of the wrong type where the station reads one.
// Keys the station does not read are ignored; a missing key or null reads as
// the empty value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tf::rovaly {

// One element of runner-info's "runner" list.
struct Runner {
  std::string name;
  std::string gender;
  std::string bib;
  std::string epc;
  std::string id_card;
  std::string phone;
  std::string team;
  std::string area;
  std::string t_shirt;
  std::string window;
  std::string age_group;
  std::string type;
  int64_t age = 0;
  std::string itemTitle;  // "item": {"title": ...}
};

// runner-info: a JSON object; its "runner" list (none when the key is
// missing or null).
Result<std::vector<Runner>> readRunnerInfo(std::string_view body);

// statement-signs: the number of elements of "statement_signs", or none
// when it is not a list. Fails when the body is not a JSON object.
Result<std::optional<size_t>> readStatementSigns(std::string_view body);

// send-bibs (mode=query): the text of {"runner": {"signed": text}}.
Result<std::string> readSigned(std::string_view body);

// sent-bibs: the text of {"msg": text}.
Result<std::string> readSentMessage(std::string_view body);

// clockscore.
struct ClockScore {
  bool noSuchChip = false;  // "code" is "err"
  bool noScore = false;     // "score"."total_score" is empty
  std::string bib;
  std::string name;
  std::string netScore;
  std::string totalScore;
};
inline constexpr const char* kScoreNotReadable = "Failed to parse score data";
// Fails with the parser's text when the body is not a JSON object, and with
// kScoreNotReadable (followed by the detail where a field is missing or not
// text) when "score" is not an object of texts.
Result<ClockScore> readClockScore(std::string_view body);

}  // namespace tf::rovaly
