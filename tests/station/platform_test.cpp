// The station against a test HTTPS server standing in for the Rovaly
// platform: the score lookup at the finish.
#include <gtest/gtest.h>

#include "platform_station.h"

namespace tf::test {
namespace {

using nlohmann::json;

class ScoreLookup : public PlatformStationTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(ScoreLookup, AnswersWhatThePlatformSays) {
  createEvent(eventSettings(false, false, false));
  platform.on("/api/clockscore/77", [](const SeenRequest& r) {
    if (r.query == "epc=0945FE0A")
      return StubReply{.status = 200, .body = R"({"code":"ok","score":{"total_score":"03:01:02",
                         "net_score":"03:00:00","bib":"A001","name":"李雷","rank":3}})"};
    if (r.query == "epc=UNKNOWN")
      return StubReply{.status = 200, .body = R"({"code":"err","score":{"total_score":"1"}})"};
    return StubReply{.status = 200, .body = R"({"code":"ok","score":{"total_score":""}})"};
  });
  struct Case {
    std::string epc;
    std::string body;
  } cases[] = {
      {"0945FE0A",
       R"({"Data":{"Bib":"A001","Name":"李雷","NetScore":"03:00:00","TotalScore":"03:01:02"},"Result":true})"},
      {"UNKNOWN", R"({"Result":false,"msg":"无此EPC编码"})"},
      {"NOTYET", R"({"Result":false,"msg":"无成绩"})"},
      {"", R"({"Result":false,"msg":"无成绩"})"},
  };
  for (const auto& c : cases) {
    auto answer = station->get("/api/scoreDisplay/queryScore?Epc=" + encode(c.epc));
    EXPECT_EQ(answer.status, 200) << c.epc;
    EXPECT_EQ(answer.body, c.body) << c.epc;
  }
  auto seen = platform.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, "/api/clockscore/77?epc=0945FE0A");
  EXPECT_EQ(seen[3].target, "/api/clockscore/77?epc=");
}

TEST_F(ScoreLookup, PlatformFailuresAreClearErrors) {
  createEvent(eventSettings(false, false, false));
  struct Case {
    StubReply reply;
    int status;
    std::string error;  // start of "error"
  } cases[] = {
      {{.status = 404, .body = "gone"}, 404, "API returned a non-OK status: 404"},
      {{.status = 200, .body = "<html>"}, 500, "[json.exception.parse_error"},
      {{.status = 200, .body = ""}, 500, "[json.exception.parse_error"},
      {{.status = 200, .body = R"(["a"])"}, 500, "json: cannot unmarshal array"},
      {{.status = 200, .body = R"({"score":"x"})"}, 500, "Failed to parse score data"},
      {{.status = 200, .body = R"({"score":{"total_score":5}})"},
       500,
       "Failed to parse score data: \"total_score\" is not text"},
      {{.status = 200, .body = R"({"score":{"total_score":"1","bib":"A","name":"B"}})"},
       500,
       "Failed to parse score data: \"net_score\" is missing"},
      {{.status = 200,
        .body = "{}",
        .contentType = "application/json",
        .delay = std::chrono::milliseconds(2500)},
       500,
       "GET " + platform.baseUrl() + "/api/clockscore/77?epc=E: "},
  };
  for (const auto& c : cases) {
    platform.on("/api/clockscore/", c.reply);
    auto answer = station->get("/api/scoreDisplay/queryScore?Epc=E");
    EXPECT_EQ(answer.status, c.status) << c.reply.body;
    auto body = answer.json();
    ASSERT_TRUE(body.is_object()) << answer.body;
    EXPECT_EQ(body.size(), 1u) << answer.body;
    EXPECT_EQ(body.value("error", "").rfind(c.error, 0), 0u) << answer.body;
  }
  // The station answers other requests again at once.
  EXPECT_EQ(station->get("/api?addNum=1").status, 200);
}

TEST_F(ScoreLookup, NeedsTheRaceOfTheEventFile) {
  auto closed = station->get("/api/scoreDisplay/queryScore?Epc=E");
  EXPECT_EQ(closed.status, 500);
  EXPECT_EQ(closed.body, R"({"error":"database not connected, open or create event file first"})");
  json settings = eventSettings(false, false, false);
  settings.erase("TimingID");
  createEvent(settings);
  auto noRace = station->get("/api/scoreDisplay/queryScore?Epc=E");
  EXPECT_EQ(noRace.status, 500);
  EXPECT_EQ(noRace.body, R"({"error":"获取Rovaly计时赛事ID失败"})");
  EXPECT_TRUE(platform.seen().empty());
}

TEST(ScoreLookupTls, AnUntrustedPlatformIsRefused) {
  PeerStub platform(PeerStub::Scheme::kHttps);
  platform.on("/", StubReply{.status = 200, .body = R"({"score":{"total_score":""}})"});
  Station station({.env = {{"TESSAFORM_ROVALY_BASE_URL", platform.baseUrl()}},
                   .development = true,
                   .args = {},
                   .config = {},
                   .waitReady = true});
  station.get("/api/eventFile/create?Category=Event&Value=" +
              encode(eventSettings(false, false, false).dump()));
  auto answer = station.get("/api/scoreDisplay/queryScore?Epc=E");
  EXPECT_EQ(answer.status, 500);
  EXPECT_NE(answer.body.find("certificate not trusted"), std::string::npos) << answer.body;
}

}  // namespace
}  // namespace tf::test
