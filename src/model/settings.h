// Settings of the event file and the event settings readers. The event
// settings are the JSON object in the Value of the first live setting of
// Category "Event"; every reader reads the table again, so a change takes
// effect with the next request.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_fwd.h"
#include "model/records.h"
#include "util/error.h"

namespace tf {

// Query filter of the settings route; empty texts take no part.
struct SettingsFilter {
  std::string ID, Name, Category, Description, Value;
};

// The live settings that meet the filter.
Result<std::vector<Setting>> Settings_select(Model& m, const SettingsFilter& filter);
// Inserts the setting the body gives; the stored record, in a list of one.
Result<std::vector<Setting>> Settings_insert(Model& m, std::string_view body);
// Updates the row named by the body's ID; the body's record, in a list of
// one.
Result<std::vector<Setting>> Settings_update(Model& m, std::string_view body);
// Removes the rows that meet the filter; with no condition at all it fails
// with "WHERE conditions required".
Result<void> Settings_delete(Model& m, const SettingsFilter& filter);

// The rows a host shares and an extension replaces: all but the event
// settings and the default contest.
inline constexpr const char* kSharedSettings = "category <> 'Event' AND name <> 'Default Contest'";

// The settings that a host station shares: every live row but the event and
// "Default Contest" rows.
Result<std::vector<Setting>> Settings_all(Model& m);

// Inserts one setting (as a new event file does).
Result<void> CreateSetting(Model& m, Setting& setting);

// The event settings object.
Result<nlohmann::json> GetEventSettings(Model& m);

Result<std::string> GetIPFromSettings(Model& m);

struct SignedSettings {
  bool Signed = false;
  bool Sendbib = false;
  bool TeamSend = false;
};
Result<SignedSettings> GetSignedFromSettings(Model& m);

struct TimingSettings {
  std::string TimingID;
  std::string TimingSlug;
};
Result<TimingSettings> GetTimingFromSettings(Model& m);

}  // namespace tf
