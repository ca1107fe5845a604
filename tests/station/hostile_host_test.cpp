// An extension station against a host station that answers without end:
// headers that never end, a chunk-size line that never ends, chunks without
// end. Each pull fails at the limit, long before its time limits, names the
// limit, and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/network.h"
#include "race_event.h"
#include "support/peers.h"
#include "support/station.h"

namespace tf::test {
namespace {

using nlohmann::json;

// Another loopback address, so that the extension does not take the host
// for itself.

TEST(HostAnswers, PastTheLimitsEndAPullAtOnce) {
  if (!platform::IsWLANConnected(kHostIp).value_or(false))
    GTEST_SKIP() << "this machine cannot ping " << kHostIp;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string name, route, start, filler, error;
  };
  const std::vector<Case> cases = {
      {"headers without end", "/api/participant/host", ok, "X-Line: 1\r\n",
       "answer refused: too many answer header lines: at most 100"},
      {"a header line without end", "/api/participant/host", ok + "X-Long: ",
       std::string(4096, 'a'), "answer refused: answer header line too long: at most 16384 bytes"},
      {"a chunk-size line without end", "/api/participant/host", chunked + "1",
       std::string(4096, ' '),
       "answer refused: the answer's chunked framing is malformed or a line of it is too long"},
      {"chunks without end", "/api/distribute/extensionSetting", chunked,
       "1000\r\n" + std::string(4096, ' ') + "\r\n", "answer longer than 33554432 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FloodingPeer host(c.start, c.filler, kHostIp);
    StationOptions options;
    // Time limits far beyond the test's: only the limits can end the calls.
    options.env = {{"TESSAFORM_HOST_API_PORT", std::to_string(host.port())},
                   {"TESSAFORM_REQUEST_TIMEOUT_MS", "120000"},
                   {"TESSAFORM_CALL_TIMEOUT_MS", "240000"}};
    Station station(options);
    createEvent(station, kHostIp);
    ASSERT_EQ(station.send("POST", "/api/participant/crud", R"({"Bib":"L1"})").json()["Result"],
              true);
    auto pulled = station.get(c.route);
    EXPECT_NE(pulled.status, 0) << "no answer in time";
    EXPECT_NE(pulled.body.find(c.error), std::string::npos) << pulled.body;
    EXPECT_EQ(station.get("/api/participant/count").json()["TotalCount"], 1);
  }
}

}  // namespace
}  // namespace tf::test
