/*
 * Turns the JSON bodies of answers into plain values, with one independent reader for each kind of
 * answer. Each reader first has the body parsed and checked to be an object, then picks out the
 * members it needs and ignores the rest. The first failure ends the reading and is returned, so no
 * half-read result gets out. How strict a reader is varies: optional texts may be missing or null,
 * while the clock score demands its members as text.
 */
#include "rovaly/answers.h"

#include <nlohmann/json.hpp>

namespace tf::rovaly {

namespace {

using nlohmann::json;

std::string typeName(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "bool";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    case json::value_t::discarded:
      return "value";
    // Signed, unsigned and floating-point values all end up here.
    default:
      return "number";
  }
}

// A number under "name" gives "json: cannot unmarshal number into runner.name of type string".
std::string cannotRead(const json& value, std::string_view where, std::string_view wanted) {
  return "json: cannot unmarshal " + typeName(value) + " into " + std::string(where) + " of type " +
         std::string(wanted);
}

Result<json> parseObject(std::string_view body) {
  json value;
  // The parser throws on malformed text; catching it here lets callers deal with error results
  // only.
  try {
    value = json::parse(body);
  } catch (const json::exception& e) {
    return fail(e.what());
  }
  // Valid JSON of another kind, such as [] or 5, is refused here, so the readers can call find()
  // for members without checking again.
  if (!value.is_object()) return fail(cannotRead(value, "the answer", "object"));
  return value;
}

// Reads an optional text member: missing or null leaves `out` empty.
Result<void> readText(const json& object, const char* key, std::string_view where,
                      std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) return fail(cannotRead(*it, std::string(where) + "." + key, "string"));
  out = it->get<std::string>();
  return {};
}

// A null element gives a runner with nothing filled in, not an error, so the list keeps its length
// and order.
Result<Runner> readRunner(const json& value) {
  Runner r;
  if (value.is_null()) return r;
  if (!value.is_object()) return fail(cannotRead(value, "runner", "object"));
  // Pairs each key with the field it fills, so a new text member needs only one more entry. The
  // pointers lead into `r` and are used only while it is being filled.
  const std::pair<const char*, std::string*> texts[] = {
      {"name", &r.name},     {"gender", &r.gender},       {"bib", &r.bib},
      {"epc", &r.epc},       {"id_card", &r.id_card},     {"phone", &r.phone},
      {"team", &r.team},     {"area", &r.area},           {"t_shirt", &r.t_shirt},
      {"window", &r.window}, {"age_group", &r.age_group}, {"type", &r.type},
  };
  for (auto [key, out] : texts) TF_TRY(readText(value, key, "runner", *out));
  if (auto age = value.find("age"); age != value.end() && !age->is_null()) {
    // Only whole numbers pass: 30 is read, while 30.5, 30.0 and "30" are errors.
    if (!age->is_number_integer()) return fail(cannotRead(*age, "runner.age", "int"));
    r.age = age->get<int64_t>();
  }
  if (auto item = value.find("item"); item != value.end() && !item->is_null()) {
    if (!item->is_object()) return fail(cannotRead(*item, "runner.item", "object"));
    TF_TRY(readText(*item, "title", "runner.item", r.itemTitle));
  }
  return r;
}

}  // namespace

Result<std::vector<Runner>> readRunnerInfo(std::string_view body) {
  auto answer = TF_TRY(parseObject(body));
  std::vector<Runner> runners;
  auto list = answer.find("runner");
  // No list means no runners, which is a success with an empty result.
  if (list == answer.end() || list->is_null()) return runners;
  if (!list->is_array()) return fail(cannotRead(*list, "runner", "array"));
  runners.reserve(list->size());
  for (const auto& element : *list) {
    // One unreadable runner fails the whole answer, including the runners already read.
    auto runner = TF_TRY(readRunner(element));
    runners.push_back(std::move(runner));
  }
  return runners;
}

Result<std::optional<size_t>> readStatementSigns(std::string_view body) {
  auto answer = TF_TRY(parseObject(body));
  auto signs = answer.find("statement_signs");
  // No value means that the answer has no such list, or something else in its place; an empty list
  // gives 0. Callers can tell the two apart.
  if (signs == answer.end() || !signs->is_array()) return std::optional<size_t>();
  return std::optional<size_t>(signs->size());
}

Result<std::string> readSigned(std::string_view body) {
  auto answer = TF_TRY(parseObject(body));
  std::string signedText;
  auto runner = answer.find("runner");
  if (runner == answer.end() || runner->is_null()) return signedText;
  // Here "runner" is a single object, while readRunnerInfo expects an array under the same key.
  if (!runner->is_object()) return fail(cannotRead(*runner, "runner", "object"));
  TF_TRY(readText(*runner, "signed", "runner", signedText));
  return signedText;
}

Result<std::string> readSentMessage(std::string_view body) {
  auto answer = TF_TRY(parseObject(body));
  std::string message;
  TF_TRY(readText(answer, "msg", "answer", message));
  return message;
}

Result<ClockScore> readClockScore(std::string_view body) {
  auto answer = TF_TRY(parseObject(body));
  ClockScore out;
  // Looked at before the score, because an answer with this code needs no score object. A missing
  // code, or one of another type, simply does not match.
  if (auto code = answer.find("code"); code != answer.end() && *code == "err") {
    out.noSuchChip = true;
    return out;
  }
  auto score = answer.find("score");
  if (score == answer.end() || !score->is_object()) return fail(kScoreNotReadable);
  // Stricter than readText: a missing, null or non-text member is an error that names the key. An
  // empty string passes. It uses `score`, so it may run only after the object check above.
  auto text = [&](const char* key, std::string& target) -> Result<void> {
    auto it = score->find(key);
    if (it == score->end() || !it->is_string())
      return fail(std::string(kScoreNotReadable) + ": \"" + key + "\" is " +
                  (it == score->end() ? "missing" : "not text"));
    target = it->get<std::string>();
    return {};
  };
  TF_TRY(text("total_score", out.totalScore));
  // An empty total ends the reading early, so the other members may be missing in such an answer.
  if (out.totalScore.empty()) {
    out.noScore = true;
    return out;
  }
  TF_TRY(text("bib", out.bib));
  TF_TRY(text("name", out.name));
  TF_TRY(text("net_score", out.netScore));
  return out;
}

}  // namespace tf::rovaly
