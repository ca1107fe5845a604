#include "desk/station_config.h"

#include <cstdlib>
#include <fstream>

#include "platform/program_files.h"
#include "platform/station_process.h"
#include "util/strings.h"
#include "util/utf8_path.h"

namespace tf {

namespace {

using Setter = Result<void> (*)(StationConfig&, std::string_view);

// Zero is refused along with negative numbers and text that does not parse; the target keeps its
// old value then.
Result<void> setMilliseconds(std::chrono::milliseconds& target, std::string_view value) {
  auto number = parseInt64(value);
  if (!number || *number <= 0) return fail("not a positive number of milliseconds");
  target = std::chrono::milliseconds(*number);
  return {};
}

Result<void> setSwitch(bool& target, std::string_view value) {
  if (value == "true" || value == "on" || value == "1")
    target = true;
  else if (value == "false" || value == "off" || value == "0")
    target = false;
  else
    return fail("not true or false");
  return {};
}

Result<void> setPort(int& target, std::string_view value) {
  auto port = parseInt64(value);
  if (!port || *port < 1 || *port > 65535) return fail("not a port number");
  target = static_cast<int>(*port);
  return {};
}

struct Key {
  std::string_view name;
  Setter set;
};

const Key kKeys[] = {
    {"frontend_host",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       c.frontendHost = v;
       return {};
     }},
    {"vendor_url",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       c.vendorUrl = v;
       return {};
     }},
    {"rovaly_base_url",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       c.rovalyBaseUrl = v;
       return {};
     }},
    {"rovaly_notify_url",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       c.rovalyNotifyUrl = v;
       return {};
     }},
    {"rovaly_ca_file",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       c.rovalyCaFile = v;
       return {};
     }},
    {"printer_program",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       c.printerProgram = v;
       return {};
     }},
    {"station_name",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       if (v.empty()) return fail("no name given");
       c.stationName = v;
       return {};
     }},
    {"merge_interval_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.mergeInterval, v); }},
    {"host_retry_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.hostRetry, v); }},
    {"notify_retry_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.notifyRetry, v); }},
    {"notify_retry_max_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.notifyRetryMax, v); }},
    {"hosts_file",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       c.hostsFile = v;
       return {};
     }},
    {"host_api_port",
     [](StationConfig& c, std::string_view v) { return setPort(c.hostApiPort, v); }},
    {"station_tls_port",
     [](StationConfig& c, std::string_view v) { return setPort(c.stationTlsPort, v); }},
    {"connect_timeout_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.connectTimeout, v); }},
    {"request_timeout_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.requestTimeout, v); }},
    {"printer_timeout_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.printerTimeout, v); }},
    {"call_timeout_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.callTimeout, v); }},
    {"request_read_timeout_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.requestReadTimeout, v); }},
    {"open_api_to_lan",
     [](StationConfig& c, std::string_view v) { return setSwitch(c.openApiToLan, v); }},
    {"reopen_last_event",
     [](StationConfig& c, std::string_view v) { return setSwitch(c.reopenLastEvent, v); }},
    {"tick_stats_file",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       c.tickStatsFile = v;
       return {};
     }},
    {"backup_folder",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       if (v.empty()) return fail("no folder named");
       c.backupFolder = v;
       return {};
     }},
    {"backup_interval_ms",
     [](StationConfig& c, std::string_view v) { return setMilliseconds(c.backupInterval, v); }},
    {"backup_keep",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       auto keep = parseInt64(v);
       if (!keep || *keep < 1 || *keep > 10000) return fail("not a number from 1 to 10000");
       c.backupKeep = static_cast<int>(*keep);
       return {};
     }},
    {"fixed_time",
     [](StationConfig& c, std::string_view v) -> Result<void> {
       // An empty value is valid here and returns the station to the PC's clock, which lets a
       // variable cancel a time set in the file.
       if (v.empty()) {
         c.fixedTime.reset();
         return {};
       }
       c.fixedTime = parseStored(v);
       if (!c.fixedTime) return fail("not a time such as 2025-03-01 09:30:00+08:00");
       return {};
     }},
};

const Key* findKey(std::string_view name) {
  for (const auto& key : kKeys)
    if (key.name == name) return &key;
  return nullptr;
}

}  // namespace

std::string StationConfig::defaultPrinterProgram() {
  return platform::defaultPrinterProgram();
}

std::string StationConfig::defaultStationName() {
  return platform::computerName();
}

Result<StationConfig> loadStationConfig(const std::string& path, const EnvLookup& env) {
  StationConfig config;
  std::ifstream in(pathOf(path));
  std::string line;
  for (int number = 1; in && std::getline(in, line); ++number) {
    std::string_view text = trim(line);
    // Notepad starts a UTF-8 file with a byte-order mark.
    if (number == 1 && text.starts_with("\xEF\xBB\xBF")) text = trim(text.substr(3));
    if (text.empty() || text.front() == '#') continue;
    auto at = text.find('=');
    std::string where = path + ":" + std::to_string(number) + ": ";
    if (at == std::string_view::npos) return fail(where + "expected key = value");
    std::string_view name = trim(text.substr(0, at));
    const Key* key = findKey(name);
    if (!key) return fail(where + "unknown key \"" + std::string(name) + "\"");
    if (auto set = key->set(config, trim(text.substr(at + 1))); !set)
      return fail(where + std::string(name) + ": " + set.error().message);
  }
  for (const auto& key : kKeys) {
    std::string variable = "TESSAFORM_" + toUpperAscii(key.name);
    if (auto value = env(variable)) {
      if (auto set = key.set(config, *value); !set)
        return fail(variable + ": " + set.error().message);
    }
  }
  return config;
}

std::optional<std::string> processEnv(const std::string& name) {
  return platform::environmentValue(name);
}

}  // namespace tf
