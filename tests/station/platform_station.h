// A station whose online platform is a test HTTPS server (trusted through
// the station's rovaly_ca_file), with helpers to create its event file with
// given event settings. Its time limits for outbound calls are a few seconds:
// long enough for any answer on a busy machine, short enough that a peer
// that never answers (a held reply) costs a test little.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/peer_stub.h"
#include "support/station.h"

namespace tf::test {

inline nlohmann::json eventSettings(bool isSigned, bool sendbib, bool teamSend,
                                    const std::string& ip = "127.0.0.1") {
  return {{"IP", ip},
          {"Signed", isSigned},
          {"Sendbib", sendbib},
          {"TeamSend", teamSend},
          {"TimingID", "77"},
          {"TimingSlug", "spring-run"},
          {"Theme", "kept for the front-end"}};
}

class PlatformStationTest : public ::testing::Test {
 protected:
  PeerStub platform{PeerStub::Scheme::kHttps};
  std::unique_ptr<Station> station;

  // Starts the station; `env` adds or overrides station configuration.
  void start(std::vector<std::pair<std::string, std::string>> env = {},
             std::vector<std::string> args = {}) {
    StationOptions options;
    options.args = std::move(args);
    options.env = {{"TESSAFORM_ROVALY_BASE_URL", platform.baseUrl()},
                   {"TESSAFORM_ROVALY_NOTIFY_URL", platform.baseUrl()},
                   {"TESSAFORM_ROVALY_CA_FILE", platform.caFile()},
                   {"TESSAFORM_CONNECT_TIMEOUT_MS", "4000"},
                   {"TESSAFORM_REQUEST_TIMEOUT_MS", "4000"}};
    for (auto& e : env) options.env.push_back(std::move(e));
    station = std::make_unique<Station>(options);
  }

  void createEvent(const nlohmann::json& settings) {
    auto created = station->get("/api/eventFile/create?Name=Spring%20Run&Category=Event&Value=" +
                                encode(settings.dump()));
    ASSERT_EQ(created.body, R"({"Result":true})");
  }
};

}  // namespace tf::test
