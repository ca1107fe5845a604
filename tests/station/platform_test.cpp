// The station against a test HTTPS server standing in for the Rovaly
// platform: the score lookup at the finish, and fetching the participants.
#include <gtest/gtest.h>

#include "platform_station.h"
#include "support/test_printer.h"
#include "util/time.h"

namespace tf::test {
namespace {

using nlohmann::json;

// Each test gets a station that trusts the test platform but has no event file yet. The tests
// create the event themselves, because one of them needs the station before any event is open and
// then needs settings without a TimingID.
class ScoreLookup : public PlatformStationTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(ScoreLookup, AnswersWhatThePlatformSays) {
  createEvent(eventSettings(false, false, false));
  // The station builds this path from the TimingID 77 in the event settings and the query from the
  // Epc parameter, so the handler can choose its reply by the query alone.
  platform.on("/api/clockscore/77", [](const SeenRequest& r) {
    if (r.query == "epc=0945FE0A")
      return StubReply{.status = 200, .body = R"({"code":"ok","score":{"total_score":"03:01:02",
                         "net_score":"03:00:00","bib":"A001","name":"李雷","rank":3}})"};
    // The total_score here is not empty, so only the code "err" can lead to the answer that the
    // EPC is unknown.
    if (r.query == "epc=UNKNOWN")
      return StubReply{.status = 200, .body = R"({"code":"err","score":{"total_score":"1"}})"};
    // An empty total_score is settled before the other fields are needed: net_score, bib and name
    // are absent here, yet the answer is "no score" and not an error. With a total_score of "1" a
    // missing net_score is an error, as the next test shows.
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
  // All four lookups reach the platform, the one with an empty EPC too, and in the order of the
  // cases, because each get returns before the next begins. The count is asserted so that the
  // indexes below exist.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, "/api/clockscore/77?epc=0945FE0A");
  EXPECT_EQ(seen[3].target, "/api/clockscore/77?epc=");
}

TEST_F(ScoreLookup, PlatformFailuresAreClearErrors) {
  createEvent(eventSettings(false, false, false));
  // A non-OK status of the platform becomes the station's own status; every other failure here
  // gives 500. An empty body counts as broken JSON, while valid JSON of the wrong shape gets a
  // message of its own. The last reply is held back, so the station has to give up at its limit of
  // 4000 ms, and its message is checked only up to the URL and colon.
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
      {{.status = 200, .body = "{}", .contentType = "application/json", .hold = true},
       500,
       "GET " + platform.baseUrl() + "/api/clockscore/77?epc=E: "},
  };
  for (const auto& c : cases) {
    // The path is matched as a prefix, so this also serves /api/clockscore/77, and each pass
    // replaces the reply of the pass before.
    platform.on("/api/clockscore/", c.reply);
    auto answer = station->get("/api/scoreDisplay/queryScore?Epc=E");
    EXPECT_EQ(answer.status, c.status) << c.reply.body;
    auto body = answer.json();
    ASSERT_TRUE(body.is_object()) << answer.body;
    EXPECT_EQ(body.size(), 1u) << answer.body;
    // rfind from position 0 yields 0 only if the text starts with c.error. A missing "error" reads
    // as an empty string and fails the check.
    EXPECT_EQ(body.value("error", "").rfind(c.error, 0), 0u) << answer.body;
  }
  // The station answers other requests again at once.
  EXPECT_EQ(station->get("/api?addNum=1").status, 200);
}

// Both conditions are checked before anything is sent, which the empty list of seen requests
// proves at the end. The request without an event has to come first, since createEvent opens one
// for the rest of the test.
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
                   .waitReady = true,
                   .startIn = {},
                   .prepare = {}});
  station.get("/api/eventFile/create?Category=Event&Value=" +
              encode(eventSettings(false, false, false).dump()));
  auto answer = station.get("/api/scoreDisplay/queryScore?Epc=E");
  EXPECT_EQ(answer.status, 500);
  EXPECT_NE(answer.body.find("certificate not trusted"), std::string::npos) << answer.body;
}

class RunnerImport : public PlatformStationTest {
 protected:
  TestPrinter printer;
  void SetUp() override {
    auto env = printer.env();
    env.emplace_back("TESSAFORM_FIXED_TIME", "2025-03-01 09:30:00+08:00");
    start(env);
    createEvent(eventSettings(false, false, false));
  }
  void platformList(int status, const json& answer) {
    platform.on("/api/bibs/runner-info/", StubReply{.status = status, .body = answer.dump()});
  }
  json participants() { return station->get("/api/participant/getAll").json()["Participants"]; }
};

TEST_F(RunnerImport, InsertsEveryRunnerAndMarksThosePickedUpHere) {
  // A002 picked up here before: a pick-up record with that bib.
  station->send("POST", "/api/participant/crud", R"({"Bib":"A002"})");
  ASSERT_EQ(station->get("/api/distribute/print?Bib=A002").json()["Outcome"], "printed");
  station->get("/api/participant/deleteAll");

  // Born on 1 January thirty years before the station's day.
  const std::string idCard = "110101199501010012";
  platformList(404, {{"runner",
                      {{{"bib", "A001"},
                        {"name", "李雷"},
                        {"gender", "M"},
                        {"item", {{"title", "marathon"}}},
                        {"epc", "0945FE0A"},
                        {"id_card", "X"},
                        {"phone", "13600000000"},
                        {"team", "rocket"},
                        {"area", "A1"},
                        {"t_shirt", "XL"},
                        {"window", "3"},
                        {"age_group", "35"},
                        {"type", "elite"},
                        {"age", 41}},
                       {{"bib", "A002"}, {"age_group", "M35"}, {"item", json::object()}},
                       {{"bib", "A003"}, {"id_card", idCard}},
                       {{"bib", "A004"}}}}});
  auto answer = station->get("/api/participant/rovaly");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"Result":true})");
  auto seen = platform.seen("/api/bibs/runner-info/");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/bibs/runner-info/77/spring-run");
  EXPECT_NE(station->output().find(platform.baseUrl() + "/api/bibs/runner-info/77/spring-run\n"),
            std::string::npos);

  auto list = participants();
  ASSERT_EQ(list.size(), 4u);
  const json& a = list[0];
  EXPECT_EQ(a["Bib"], "A001");
  EXPECT_EQ(a["Name"], "李雷");
  EXPECT_EQ(a["Gender"], "M");
  EXPECT_EQ(a["Contest"], "marathon");
  EXPECT_EQ(a["ChipCode"], "0945FE0A");
  EXPECT_EQ(a["IdCode"], "X");
  EXPECT_EQ(a["MobilePhone"], "13600000000");
  EXPECT_EQ(a["Team"], "rocket");
  EXPECT_EQ(a["StartZone"], "A1");
  EXPECT_EQ(a["ClothingSizes"], "XL");
  EXPECT_EQ(a["Window"], "3");
  EXPECT_EQ(a["AgeGroup"], "35");
  EXPECT_EQ(a["Type"], "elite");
  EXPECT_EQ(a["Age"], 35);  // from the age group, not the platform's age
  EXPECT_EQ(a["IsPrint"], "");
  EXPECT_EQ(list[1]["Age"], 20);  // an age group without a number
  EXPECT_EQ(list[1]["Contest"], "");
  EXPECT_EQ(list[1]["IsPrint"], "1");
  EXPECT_EQ(list[2]["Age"], 30);  // from the ID number
  EXPECT_EQ(list[3]["Age"], 99);  // neither
  EXPECT_EQ(list[3]["IsPrint"], "");
}

// The import is all or nothing. In the first three cases N1 is acceptable and comes before the bad
// entry, so a row stored early would show up as a second participant.
TEST_F(RunnerImport, AnyFailureLeavesTheParticipantsAsTheyWere) {
  station->send("POST", "/api/participant/crud", R"({"Bib":"OLD"})");
  struct Case {
    std::string body;
    std::string error;  // start of "error"
  } cases[] = {
      {R"({"runner":[{"bib":"N1"},{"bib":"OLD"}]})",
       "UNIQUE constraint failed: participant_models.bib"},
      {R"({"runner":[{"bib":"N1"},{"bib":"N1"}]})",
       "UNIQUE constraint failed: participant_models.bib"},
      {R"({"runner":[{"bib":"N1"},{"bib":2}]})", "json: cannot unmarshal number into runner.bib"},
      {"<html>", "[json.exception.parse_error"},
      {"", "[json.exception.parse_error"},
  };
  for (const auto& c : cases) {
    platform.on("/api/bibs/runner-info/", StubReply{.status = 200, .body = c.body});
    auto answer = station->get("/api/participant/rovaly");
    EXPECT_EQ(answer.status, 500) << c.body;
    EXPECT_EQ(answer.json().value("error", "").rfind(c.error, 0), 0u) << answer.body;
    auto list = participants();
    ASSERT_EQ(list.size(), 1u) << c.body;
    EXPECT_EQ(list[0]["Bib"], "OLD");
  }
  // No list at all imports nobody and succeeds.
  platform.on("/api/bibs/runner-info/", StubReply{.status = 200, .body = R"({"msg":"none"})"});
  // The runners are added to those already there, so OLD stays even when the import succeeds with
  // nothing to add.
  EXPECT_EQ(station->get("/api/participant/rovaly").body, R"({"Result":true})");
  EXPECT_EQ(participants().size(), 1u);
}

TEST(RunnerImportWithoutEvent, AnswersClearly) {
  PeerStub platform(PeerStub::Scheme::kHttps);
  Station station({.env = {{"TESSAFORM_ROVALY_BASE_URL", platform.baseUrl()},
                           {"TESSAFORM_ROVALY_CA_FILE", platform.caFile()}},
                   .development = true,
                   .args = {},
                   .config = {},
                   .waitReady = true,
                   .startIn = {},
                   .prepare = {}});
  auto answer = station.get("/api/participant/rovaly");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, R"({"error":"database not connected, open or create event file first"})");
  EXPECT_TRUE(platform.seen().empty());
}

}  // namespace
}  // namespace tf::test
