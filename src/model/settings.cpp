#include "model/settings.h"

#include "model/conditions.h"
#include "model/model.h"
#include "model/record_from_json.h"
#include "model/record_json.h"
#include "model/record_sql.h"
#include "util/console.h"
#include "util/strings.h"

namespace tf {

namespace {

// The where text and the values belong together: each value is bound to its placeholder, so
// callers pass both on from the same Conditions.
Conditions conditionsOf(const SettingsFilter& filter) {
  Conditions c;
  // The id column compares numerically: the text "5" finds id 5, a text that
  // is no number finds nothing.
  c.add("id = ?", filter.ID);
  c.add("name = ?", filter.Name);
  c.add("category = ?", filter.Category);
  c.add("description = ?", filter.Description);
  c.add("value = ?", filter.Value);
  return c;
}

Result<Setting> settingFromBody(std::string_view body) {
  auto json = TF_TRY(parseJsonBody(body));
  return recordFromJson<Setting>(json);
}

// The answer is the record held in memory after the update, not a row read again.
Result<std::vector<Setting>> updateSetting(db::Database& db, Setting body, const Time& now) {
  console::line("setting: " + recordJson(body));
  TF_TRY(updateRecordById(db, body, now));
  return std::vector<Setting>{body};
}

Result<nlohmann::json> parseObject(std::string_view text) {
  // Blank text is refused before the parser sees it. This is also how a missing event row ends.
  if (trim(text).empty()) return fail("unexpected end of JSON input");
  try {
    auto value = nlohmann::json::parse(text);
    // Text such as [1] or null is valid JSON but is refused here, so callers get either an object
    // to search by key or an error.
    if (!value.is_object())
      return fail("json: cannot unmarshal " + detail::jsonTypeName(value) +
                  " into an object of event settings");
    return value;
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace

Result<std::vector<Setting>> Settings_select(Model& m, const SettingsFilter& filter) {
  auto db = TF_TRY(m.database());
  Conditions c = conditionsOf(filter);
  return selectLive<Setting>(*db, c.where, c.values);
}

Result<std::vector<Setting>> Settings_insert(Model& m, std::string_view body) {
  auto db = TF_TRY(m.database());
  auto setting = TF_TRY(settingFromBody(body));
  TF_TRY(insertRecord(*db, setting, m.clock->now()));
  return std::vector<Setting>{std::move(setting)};
}

Result<std::vector<Setting>> Settings_update(Model& m, std::string_view body) {
  auto db = TF_TRY(m.database());
  auto setting = TF_TRY(settingFromBody(body));
  return updateSetting(*db, std::move(setting), m.clock->now());
}

Result<void> Settings_delete(Model& m, const SettingsFilter& filter) {
  auto db = TF_TRY(m.database());
  Conditions c = conditionsOf(filter);
  c.print();
  // Without a condition the statement would end at a bare WHERE, so it stops before the database
  // is asked.
  if (c.where.empty()) return fail("WHERE conditions required");
  return db->run("DELETE FROM settings WHERE " + c.where, c.values);
}

Result<std::vector<Setting>> Settings_all(Model& m) {
  auto db = TF_TRY(m.database());
  return selectLive<Setting>(*db, kSharedSettings);
}

Result<void> CreateSetting(Model& m, Setting& setting) {
  auto db = TF_TRY(m.database());
  return insertRecord(*db, setting, m.clock->now());
}

Result<nlohmann::json> GetEventSettings(Model& m) {
  auto rows = Settings_select(
      m, SettingsFilter{.ID = {}, .Name = {}, .Category = "Event", .Description = {}, .Value = {}});
  if (!rows) return std::unexpected(rows.error());
  std::string value = rows->empty() ? std::string() : rows->front().Value;
  return parseObject(value);
}

Result<std::string> GetIPFromSettings(Model& m) {
  auto settings = TF_TRY(GetEventSettings(m));
  auto ip = settings.find("IP");
  // A missing key and a value of another type give the same error. The type check also keeps get
  // from throwing.
  if (ip == settings.end() || !ip->is_string()) return fail("获取IP失败");
  return ip->get<std::string>();
}

Result<SignedSettings> GetSignedFromSettings(Model& m) {
  auto settings = TF_TRY(GetEventSettings(m));
  SignedSettings out;
  // Pairs each key with the flag it fills. The loop stops at the first key that is missing or not
  // a boolean (1 and "true" do not count), names it in the error and drops the flags already read.
  const std::pair<const char*, bool*> keys[] = {
      {"Signed", &out.Signed}, {"Sendbib", &out.Sendbib}, {"TeamSend", &out.TeamSend}};
  for (auto [key, flag] : keys) {
    auto value = settings.find(key);
    if (value == settings.end() || !value->is_boolean())
      return fail(std::string("获取") + key + "失败");
    *flag = value->get<bool>();
  }
  return out;
}

Result<TimingSettings> GetTimingFromSettings(Model& m) {
  auto settings = TF_TRY(GetEventSettings(m));
  auto id = settings.find("TimingID");
  // The ID is checked before the slug, so when both are missing the error names the ID. Empty
  // strings pass.
  if (id == settings.end() || !id->is_string()) return fail("获取Rovaly计时赛事ID失败");
  auto slug = settings.find("TimingSlug");
  if (slug == settings.end() || !slug->is_string()) return fail("获取Rovaly计时赛事slug失败");
  return TimingSettings{id->get<std::string>(), slug->get<std::string>()};
}

}  // namespace tf
