// The event a station test opens: a race whose host station is at an
// address given, without the platform's checks.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "support/station.h"
#include "util/codec.h"

namespace tf::test {

// The host station, as its extensions on this PC reach it.
inline constexpr const char* kHostIp = kLanHost;

// The event settings of a race whose host station is at `ip`.
inline std::string eventSettings(const std::string& ip) {
  return nlohmann::json{{"IP", ip},          {"Signed", false},    {"Sendbib", false},
                        {"TeamSend", false}, {"TimingID", "race"}, {"TimingSlug", "race"}}
      .dump();
}

// Creates and opens the event "Marathon" with those settings, at `path`
// when one is given.
inline void createEvent(const Station& station, const std::string& ip,
                        const std::string& path = "") {
  std::string query =
      "/api/eventFile/create?Name=Marathon&Category=Event&Value=" + encode(eventSettings(ip));
  if (!path.empty()) query += "&DbFilePath=" + encode(path);
  ASSERT_EQ(station.get(query).body, R"({"Result":true})");
}

}  // namespace tf::test
