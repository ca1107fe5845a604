// The pick-up desk end to end: the real program, a test HTTPS server for
// the platform, a test printer program that records its argument, and a test
// HTTP server standing in for the host station.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>

#include <sys/wait.h>

#include "platform/network.h"
#include "platform_station.h"
#include "support/peers.h"
#include "support/test_printer.h"
#include "util/codec.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PickUp : public PlatformStationTest {
 protected:
  TestPrinter printer;

  void startDesk(const json& settings, std::vector<std::pair<std::string, std::string>> env = {}) {
    for (auto& e : printer.env()) env.push_back(e);
    env.emplace_back("TESSAFORM_PRINTER_TIMEOUT_MS", "500");
    env.emplace_back("TESSAFORM_FIXED_TIME", "2025-03-01 09:30:00.25+08:00");
    env.emplace_back("TESSAFORM_STATION_NAME", "desk-1");
    start(std::move(env));
    createEvent(settings);
  }
  void addRunner(const json& runner) {
    auto added = station->send("POST", "/api/participant/crud", runner.dump()).json();
    ASSERT_EQ(added["Result"], true) << added.dump();
  }
  json runner(const std::string& bib) {
    auto found = station->get("/api/participant/crud?Field=bib&Value=" + encode(bib)).json();
    return found["Participants"].empty() ? json() : found["Participants"][0];
  }
  json records() { return station->get("/api/distribute/getAll").json()["Data"]; }
  std::string ticketOf(const std::string& bib) const {
    return "1|" + (station->folder() / "dist" / "img" / (bib + ".jpg")).string();
  }
  void platformAnswers(const std::string& signedText) {
    platform.on(
        "/api/send-bibs",
        StubReply{.status = 200, .body = json{{"runner", {{"signed", signedText}}}}.dump()});
    platform.on("/api/sent-bibs", StubReply{.status = 200, .body = R"({"msg":"ok"})"});
  }
};

TEST_F(PickUp, HostStationPrintsMarksAndRecordsEachHandOut) {
  startDesk(eventSettings(false, false, false));
  addRunner({{"Bib", "A001"},
             {"Name", "Li Lei"},
             {"Gender", "M"},
             {"Contest", "marathon"},
             {"IdCode", "110101199003070012"},
             {"UserDefinedValue1", "Han Mei"},
             {"UserDefinedValue2", "rep-id"},
             {"UserDefinedValue3", "13600000000"}});

  EXPECT_EQ(station->get("/api/distribute/getAll").body, R"({"Data":[],"Result":true})");
  auto printed = station->get("/api/distribute/print?Bib=a001");
  EXPECT_EQ(printed.status, 200);
  EXPECT_EQ(printed.body, R"({"Bib":"A001","Outcome":"printed","Result":true})");
  EXPECT_EQ(printer.printed(), std::vector<std::string>{ticketOf("A001")});
  EXPECT_EQ(runner("A001")["IsPrint"], "1");

  auto rows = records();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["Bib"], "A001");
  EXPECT_EQ(rows[0]["Name"], "Li Lei");
  EXPECT_EQ(rows[0]["RepresentativeName"], "Han Mei");
  EXPECT_EQ(rows[0]["RepresentativePhone"], "13600000000");
  EXPECT_TRUE(std::regex_match(rows[0]["UUID"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                          "[0-9a-f]{12}")));
  EXPECT_EQ(rows[0]["PrintTime"], "2025-03-01 09:30:00");
  EXPECT_EQ(rows[0]["CreatedAt"], "2025-03-01T09:30:00.25+08:00");
  EXPECT_EQ(rows[0]["Station"], "desk-1");
  EXPECT_EQ(rows[0]["Again"], "");

  // A second scan is refused and names where and when the kit went out; a
  // second ticket asked for on purpose prints and is recorded as such.
  EXPECT_EQ(
      station->get("/api/distribute/print?Bib=A001").body,
      R"({"Bib":"A001","Err":"the kit of A001 was already picked up at desk-1 on )"
      R"(2025-03-01 09:30:00","Outcome":"alreadyPickedUp","PickedUpAt":"2025-03-01 09:30:00",)"
      R"("PickedUpBy":"desk-1","Result":false})");
  EXPECT_EQ(printer.printed().size(), 1u);
  EXPECT_EQ(station->get("/api/distribute/print?Bib=A001&Again=1").body,
            R"({"Bib":"A001","Outcome":"printed","Result":true})");
  rows = records();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0]["UUID"], rows[1]["UUID"]);
  EXPECT_EQ(rows[1]["Again"], "1");
  EXPECT_EQ(printer.printed().size(), 2u);
  // This desk's newest pick-ups, newest first.
  auto latest = station->get("/api/distribute/latest?Num=1").json()["Data"];
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(latest[0]["UUID"], rows[1]["UUID"]);
  EXPECT_EQ(station->get("/api/distribute/latest").json()["Data"].size(), 2u);
  EXPECT_EQ(station->get("/api/distribute/doubles").body, R"({"Doubles":[],"Result":true})");
  EXPECT_TRUE(platform.seen().empty());

  EXPECT_EQ(station->get("/api/distribute/getAll?Num=1").json()["Data"].size(), 1u);
  EXPECT_EQ(station->get("/api/distribute/getAll?Num=0").body, R"({"Data":[],"Result":true})");
  EXPECT_EQ(station->get("/api/distribute/getAll?Num=abc").body,
            R"({"Err":"Num: \"abc\" is not a 64-bit integer","Result":false})");
}

TEST_F(PickUp, EveryPrintNeedsTheRaceAndAKnownBib) {
  json settings = eventSettings(false, false, false);
  settings.erase("TimingSlug");
  startDesk(settings);
  addRunner({{"Bib", "A001"}});
  EXPECT_EQ(
      station->get("/api/distribute/print?Bib=A001").body,
      R"({"Bib":"A001","Err":"Rovaly计时赛事ID未设置","Outcome":"noTimingEvent","Result":false})");
  EXPECT_TRUE(printer.printed().empty());

  ASSERT_EQ(station
                ->send("PUT", "/api/settings/crud",
                       json{{"ID", 1}, {"Value", eventSettings(true, false, false).dump()}}.dump())
                .json()["Result"],
            true);
  // With the waiver check on, a bib nobody has prints nothing.
  EXPECT_EQ(station->get("/api/distribute/print?Bib=Z999").body,
            R"({"Bib":"Z999","Err":"record not found: no participant has the bib \"Z999\"",)"
            R"("Outcome":"runnerNotFound","Result":false})");
  EXPECT_TRUE(printer.printed().empty());
  EXPECT_TRUE(platform.seen().empty());
}

TEST_F(PickUp, UnknownBibWithoutWaiverCheckPrintsNothing) {
  startDesk(eventSettings(false, true, false));
  auto answer = station->get("/api/distribute/print?Bib=Z999");
  EXPECT_EQ(answer.json()["Outcome"], "runnerNotFound") << answer.body;
  EXPECT_TRUE(printer.printed().empty());
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(platform.seen().empty());  // the platform is not told
}

TEST_F(PickUp, SingleRunnerWaiverAndNotification) {
  startDesk(eventSettings(true, true, false));
  addRunner({{"Bib", "A001"},
             {"Name", "Li Lei"},
             {"Gender", "M"},
             {"Contest", "marathon"},
             {"IdCode", "110101199003070012"}});
  platformAnswers("0");  // any non-empty text counts as signed

  EXPECT_EQ(station->get("/api/distribute/print?Bib=A001").body,
            R"({"Bib":"A001","Outcome":"printed","Result":true})");
  auto seen = platform.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/send-bibs?marathon_id=77&mode=query&&idcard=110101199003070012");
  const std::string token = md5Hex("spring-runA001");
  EXPECT_EQ(seen[1].target,
            "/api/sent-bibs?bib=A001&gender=M&id_card=110101199003070012&item=marathon"
            "&name=Li%20Lei&race_id=77&sent_at=2025-03-01%2009%3A30%3A00"
            "&slug=spring-run&token=" +
                token);
  // The log names the notification without its token.
  EXPECT_NE(station->errorOutput().find("请求的 API URL: " + platform.baseUrl() +
                                        "/api/sent-bibs?bib=A001"),
            std::string::npos);
  EXPECT_EQ(station->errorOutput().find(token), std::string::npos);
  EXPECT_NE(station->errorOutput().find("API 返回消息: ok"), std::string::npos);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["PlatformPending"], "");
}

TEST_F(PickUp, UnsignedOrUnreachableWaiverStopsBeforePrinting) {
  startDesk(eventSettings(true, true, false));
  addRunner({{"Bib", "A001"}, {"IdCode", "X1"}});
  struct Case {
    StubReply reply;
    std::string err;
    std::string outcome;
  } cases[] = {
      {{.status = 200, .body = R"({"runner":{"signed":""}})"}, "未签署免责声明", "waiverUnsigned"},
      {{.status = 200, .body = R"({"runner":{}})"}, "未签署免责声明", "waiverUnsigned"},
      {{.status = 200, .body = R"({"runner":{"signed":true}})"},
       "未签署免责声明",
       "waiverUnsigned"},
      {{.status = 200, .body = "<html>"}, "未签署免责声明", "waiverUnsigned"},
      {{.status = 404, .body = R"({"runner":{"signed":"1"}})"},
       "请求失败，状态码：Not Found",
       "platformRefused"},
      {{.status = 503, .body = ""}, "请求失败，状态码：Service Unavailable", "platformRefused"},
      {{.status = 200,
        .body = R"({"runner":{"signed":"1"}})",
        .contentType = "application/json",
        .hold = true},
       "可能未联网",
       "platformUnreachable"},
  };
  for (const auto& c : cases) {
    platform.on("/api/send-bibs", c.reply);
    auto answer = station->get("/api/distribute/print?Bib=A001");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json(),
              (json{{"Bib", "A001"}, {"Err", c.err}, {"Outcome", c.outcome}, {"Result", false}}))
        << c.reply.body;
  }
  EXPECT_TRUE(printer.printed().empty());
  EXPECT_EQ(runner("A001")["IsPrint"], "");
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(platform.seen("/api/sent-bibs").empty());
  EXPECT_NE(station->errorOutput().find("查询免责签署错误"), std::string::npos);
}

TEST_F(PickUp, TeamRuleAsksForEveryMemberInOrder) {
  startDesk(eventSettings(true, false, true));
  for (const char* bib : {"T1", "T2", "T3"})
    addRunner({{"Bib", bib}, {"Team", "rocket"}, {"IdCode", std::string("ID-") + bib}});
  addRunner({{"Bib", "SOLO"}, {"IdCode", "ID-SOLO"}});
  std::map<std::string, std::string> signs = {
      {"ID-T1", "[{}]"}, {"ID-T2", "[{}]"}, {"ID-T3", "[{}]"}};
  std::mutex lock;
  platform.on("/api/bibs/statement-signs/77/spring-run", [&](const SeenRequest& r) {
    // The platform's routes take GET only.
    if (r.method != "GET") return StubReply{.status = 405, .body = "405 method not allowed"};
    std::lock_guard guard(lock);
    std::string id = json::parse(r.body)["id_cards"][0];
    return StubReply{.status = 200, .body = R"({"statement_signs":)" + signs[id] + "}"};
  });
  platform.on("/api/send-bibs", StubReply{.status = 200, .body = R"({"runner":{"signed":"y"}})"});

  // Every member signed: printed, after asking for each in lookup order.
  EXPECT_EQ(station->get("/api/distribute/print?Bib=T2").body,
            R"({"Bib":"T2","Outcome":"printed","Result":true})");
  auto asked = platform.seen("/api/bibs/statement-signs/");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].body, R"({"id_cards":["ID-T1"],"race_id":"77","slug":"spring-run"})");
  EXPECT_EQ(asked[0].contentType, "application/json");
  EXPECT_EQ(json::parse(asked[2].body)["id_cards"][0], "ID-T3");

  // T2 is now marked. T1 comes first in the team and has two signatures:
  // refused after one question.
  platform.clearSeen();
  {
    std::lock_guard guard(lock);
    signs["ID-T1"] = "[{},{}]";
  }
  EXPECT_EQ(
      station->get("/api/distribute/print?Bib=T3").body,
      R"({"Bib":"T3","Err":"该团队有人未签署免责声明","Outcome":"waiverUnsigned","Result":false})");
  EXPECT_EQ(platform.seen().size(), 1u);
  EXPECT_EQ(printer.printed().size(), 1u);

  // T1 signed; T2, already marked, ends the check: T3 prints although T3
  // never signed.
  platform.clearSeen();
  {
    std::lock_guard guard(lock);
    signs["ID-T1"] = "[{}]";
    signs["ID-T3"] = "[]";
  }
  EXPECT_EQ(station->get("/api/distribute/print?Bib=T3").body,
            R"({"Bib":"T3","Outcome":"printed","Result":true})");
  ASSERT_EQ(platform.seen().size(), 1u);
  EXPECT_EQ(json::parse(platform.seen()[0].body)["id_cards"][0], "ID-T1");
  EXPECT_EQ(printer.printed().size(), 2u);

  // A runner without a team takes the single-runner rule.
  EXPECT_EQ(station->get("/api/distribute/print?Bib=SOLO").body,
            R"({"Bib":"SOLO","Outcome":"printed","Result":true})");
  EXPECT_EQ(platform.seen("/api/send-bibs").size(), 1u);
}

TEST_F(PickUp, TeamRuleFailuresAnswerWithTheStep) {
  startDesk(eventSettings(true, false, true));
  addRunner({{"Bib", "T1"}, {"Team", "rocket"}, {"IdCode", "ID-T1"}});
  // Unlike the single-runner rule, the 500 row is not judged by its status: its body is still
  // parsed and the array is what gets reported. The row of spaces is 2 << 20 = 2097152 bytes,
  // which the station gives up reading instead of parsing.
  struct Case {
    StubReply reply;
    std::string err;  // start of "Err"
  } cases[] = {
      {{.status = 200, .body = R"({"statement_signs":"all"})"}, "无法获取statement_signs数组"},
      {{.status = 200, .body = R"({"other":1})"}, "无法获取statement_signs数组"},
      {{.status = 200, .body = "not json"}, "解析JSON错误:[json.exception.parse_error"},
      {{.status = 500, .body = "[1]"}, "解析JSON错误:json: cannot unmarshal array"},
      {{.status = 200, .body = std::string(2u << 20, ' '), .contentType = "application/json"},
       "读取响应内容错误:GET " + platform.baseUrl()},
      {{.status = 200, .body = "{}", .contentType = "application/json", .hold = true},
       "请求错误:GET " + platform.baseUrl()},
  };
  for (const auto& c : cases) {
    platform.on("/api/bibs/statement-signs/", c.reply);
    auto answer = station->get("/api/distribute/print?Bib=T1").json();
    EXPECT_EQ(answer["Result"], false) << answer.dump();
    // rfind from position 0 tests for a prefix, since the rest of these messages varies. A missing
    // Err becomes "", which matches no prefix and fails.
    EXPECT_EQ(answer.value("Err", "").rfind(c.err, 0), 0u) << answer.dump();
    EXPECT_NE(station->output().find(answer.value("Err", "")), std::string::npos);
  }
  EXPECT_TRUE(printer.printed().empty());
  EXPECT_TRUE(records().empty());
}

TEST_F(PickUp, NotificationFailuresComeAfterTheLocalHandOut) {
  // The retries wait far longer than the test: only the desk's own call.
  startDesk(eventSettings(false, true, false), {{"TESSAFORM_NOTIFY_RETRY_MS", "600000"}});
  for (const char* bib : {"A001", "A002", "A003", "A004"}) addRunner({{"Bib", bib}});
  struct Case {
    StubReply reply;
    std::string err;
  } cases[] = {
      {{.status = 500, .body = "boom"}, "请求失败，状态码：Internal Server Error"},
      {{.status = 200, .body = "done"}, "解析API响应失败"},
      {{.status = 200, .body = R"({"msg":7})"}, "解析API响应失败"},
      {{.status = 200, .body = "{}", .contentType = "application/json", .hold = true},
       "更新领物统计失败"},
  };
  size_t n = 0;
  for (const auto& c : cases) {
    platform.on("/api/sent-bibs", c.reply);
    const std::string bib = "A00" + std::to_string(n + 1);
    auto answer = station->get("/api/distribute/print?Bib=" + bib);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json(),
              (json{{"Bib", bib},
                    {"Err", "printed; the platform was not told yet (" + c.err + ")"},
                    {"Outcome", "printedPlatformNotTold"},
                    {"Result", true}}));
    // Printed, marked and recorded all the same; the notice waits.
    ASSERT_EQ(records().size(), ++n);
    EXPECT_EQ(records().back()["PlatformPending"], "1");
    EXPECT_EQ(runner(bib)["IsPrint"], "1");
  }
  EXPECT_EQ(station->get("/api/distribute/deskStatus").json()["PlatformPending"], 4);
  EXPECT_NE(station->errorOutput().find("请求失败，状态码：500，错误信息：boom"),
            std::string::npos);
  // The failed call's line names the address with the token masked.
  EXPECT_NE(station->errorOutput().find("更新领物统计失败GET " + platform.baseUrl()),
            std::string::npos);
  EXPECT_NE(station->errorOutput().find("&token=***"), std::string::npos);
  for (const auto& out : {station->errorOutput(), station->output()})
    EXPECT_EQ(out.find(md5Hex("spring-runA001")), std::string::npos);
}

// The platform refuses notifications for a while, then takes them: the
// station sends each again by itself, and each arrives exactly once.
TEST_F(PickUp, RefusedNotificationsAreSentAgainUntilTakenEachOnce) {
  startDesk(eventSettings(false, true, false),
            {{"TESSAFORM_NOTIFY_RETRY_MS", "100"}, {"TESSAFORM_NOTIFY_RETRY_MAX_MS", "400"}});
  std::mutex lock;
  bool open = false;
  std::multiset<std::string> taken;
  platform.on("/api/sent-bibs", [&](const SeenRequest& r) {
    std::lock_guard guard(lock);
    if (!open) return StubReply{.status = 503, .body = "busy"};
    auto bib = r.query.substr(4, r.query.find('&') - 4);
    taken.insert(bib);
    return StubReply{.status = 200, .body = R"({"msg":"ok"})"};
  });
  for (const char* bib : {"A001", "A002", "A003"}) {
    addRunner({{"Bib", bib}});
    EXPECT_EQ(station->get(std::string("/api/distribute/print?Bib=") + bib).json()["Outcome"],
              "printedPlatformNotTold");
  }
  EXPECT_EQ(station->get("/api/distribute/deskStatus").json()["PlatformPending"], 3);
  // Refused again in the background, with growing waits, until the platform
  // is back.
  EXPECT_TRUE(eventually([&] { return platform.seen("/api/sent-bibs").size() >= 5; }));
  {
    std::lock_guard guard(lock);
    open = true;
  }
  EXPECT_TRUE(eventually(
      [&] { return station->get("/api/distribute/deskStatus").json()["PlatformPending"] == 0; }));
  std::lock_guard guard(lock);
  EXPECT_EQ(taken, (std::multiset<std::string>{"A001", "A002", "A003"}));
  for (const auto& r : records()) EXPECT_EQ(r["PlatformPending"], "");
}

TEST_F(PickUp, PrinterTroubleRecordsNothingSoTheRunnerCanBePrintedAgain) {
  startDesk(eventSettings(false, false, false));
  addRunner({{"Bib", "A001"}});
  addRunner({{"Bib", "A/1"}});
  addRunner({{"Bib", "..\\X"}});
  addRunner({{"Bib", "É 1"}});

  const std::string lastTicket = "/api/distribute/lastTicket";
  EXPECT_EQ(station->get(lastTicket).body, R"({"Bib":"","Err":"","Printed":false,"Result":true})");
  printer.mode("fail");
  EXPECT_EQ(station->get("/api/distribute/print?Bib=a001").body,
            R"({"Bib":"A001","Err":"the ticket printer failed: exit status 3",)"
            R"("Outcome":"printerFailed","Result":false})");
  EXPECT_NE(station->errorOutput().find("执行打印命令时出错:exit status 3"), std::string::npos);
  EXPECT_EQ(station->get(lastTicket).body,
            R"({"Bib":"A001","Err":"exit status 3","Printed":false,"Result":true})");
  printer.mode("hang");
  auto hung = station->get("/api/distribute/print?Bib=A001").json();
  EXPECT_EQ(hung["Outcome"], "printerFailed");
  EXPECT_NE(hung.value("Err", "").find("did not end within 500 ms"), std::string::npos);
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(runner("A001")["IsPrint"], "");
  printer.mode("");
  // Bibs that are no single file name part name no image: no program runs.
  for (const char* bib : {"a/1", "..\\x"})
    EXPECT_EQ(station->get("/api/distribute/print?Bib=" + encode(bib)).json()["Outcome"],
              "printerFailed");
  EXPECT_NE(station->errorOutput().find("执行打印命令时出错:the bib \"A/1\" names no ticket image"),
            std::string::npos);
  // Other text is a file name like any other (only ASCII letters change case).
  EXPECT_EQ(station->get("/api/distribute/print?Bib=" + encode("É 1")).json()["Outcome"],
            "printed");
  EXPECT_EQ(station->get(lastTicket).body,
            R"({"Bib":"É 1","Err":"","Printed":true,"Result":true})");
  // The printer fixed, the runner whose ticket failed prints without a
  // second-ticket question.
  EXPECT_EQ(station->get("/api/distribute/print?Bib=A001").json()["Outcome"], "printed");
  auto printed = printer.printed();
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[2], ticketOf("É 1"));
  auto rows = records();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["Bib"], "É 1");
  EXPECT_EQ(rows[1]["Bib"], "A001");

  // A printer program that is missing.
  station.reset();
  startDesk(eventSettings(false, false, false),
            {{"TESSAFORM_PRINTER_PROGRAM", "/nonexistent/printticket"}});
  addRunner({{"Bib", "A001"}});
  auto missing = station->get("/api/distribute/print?Bib=A001").json();
  EXPECT_EQ(missing["Outcome"], "printerFailed");
  EXPECT_NE(station->errorOutput().find("执行打印命令时出错:exec: \"/nonexistent/printticket\""),
            std::string::npos);
  EXPECT_TRUE(records().empty());
}

TEST_F(PickUp, HostThatNamesThisStationIsNotCalled) {
  // These addresses are this PC; with the host API port equal to this
  // station's own port, a call would wait for the lock its caller holds.
  const int apiPort = freeTcpPort();
  for (const char* ip : {"127.0.0.2", "localhost"}) {
    station.reset();
    auto env = printer.env();
    env.emplace_back("TESSAFORM_HOST_API_PORT", std::to_string(apiPort));
    start(env, {std::to_string(freeTcpPort()), std::to_string(apiPort)});
    createEvent(eventSettings(false, false, false, ip));
    addRunner({{"Bib", "A001"}});
    EXPECT_EQ(station->get("/api/distribute/print?Bib=A001").json()["Outcome"], "printed") << ip;
    EXPECT_EQ(records().size(), 1u);
  }
}

TEST_F(PickUp, HostOutOfReachPrintsHereAndTellsTheHostLater) {
  // A documentation address: no echo comes back (or there is no LAN at all).
  startDesk(eventSettings(false, false, false, "198.51.100.7"));
  addRunner({{"Bib", "A001"}});
  auto answer = station->get("/api/distribute/print?Bib=A001");
  EXPECT_EQ(answer.status, 200);
  auto json = answer.json();
  EXPECT_EQ(json["Outcome"], "printedHostNotTold") << answer.body;
  EXPECT_EQ(json["Result"], true);
  EXPECT_NE(json.value("Err", "").find("198.51.100.7 does not answer"), std::string::npos);
  // Recorded here, marked for the host; the station's own merge takes it there.
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["HostPending"], "1");
  EXPECT_EQ(runner("A001")["IsPrint"], "1");
  auto status = station->get("/api/distribute/deskStatus").json();
  EXPECT_EQ(status["HostBehind"], true);
  EXPECT_EQ(status["Role"], "extension");
  EXPECT_EQ(status["Station"], "desk-1");
}

TEST_F(PickUp, UnreadableHostAddressAnswers500) {
  json settings = eventSettings(false, false, false);
  settings["IP"] = 7;
  startDesk(settings);
  addRunner({{"Bib", "A001"}});
  auto answer = station->get("/api/distribute/print?Bib=A001");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body,
            R"({"Bib":"A001","Err":"获取IP失败","Outcome":"hostUnknown","Result":false})");
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(printer.printed().empty());
}

// An extension station whose host is a test HTTP server on 127.0.0.2.
class ExtensionPickUp : public PickUp {
 protected:
  static constexpr const char* kHostIp = "127.0.0.2";
  // Held by pointer so that it is created only after the ping check and a test can drop it to
  // leave the port without a listener.
  std::unique_ptr<PeerStub> host;

  void SetUp() override {
    if (!platform::IsWLANConnected(kHostIp).value_or(false))
      GTEST_SKIP() << "this machine cannot ping " << kHostIp
                   << " (no ICMP rights or no LAN address)";
    host = std::make_unique<PeerStub>(PeerStub::Scheme::kHttp, kHostIp);
    startDesk(eventSettings(false, false, false, kHostIp),
              {{"TESSAFORM_HOST_API_PORT", std::to_string(host->port())},
               {"TESSAFORM_HOST_RETRY_MS", "200"}});
    addRunner({{"Bib", "A 1+É"}});
  }
};

// The requests the host was sent on exactly this path.
std::vector<SeenRequest> onPath(const PeerStub& host, const std::string& path) {
  std::vector<SeenRequest> out;
  for (auto& r : host.seen())
    if (r.path == path) out.push_back(r);
  return out;
}

TEST_F(ExtensionPickUp, ClaimsTheKitOnTheHostUnderItsUuidBeforePrinting) {
  host->on("/api/distribute/claim", StubReply{.status = 200, .body = R"({"Result":true})"});
  // Only ASCII letters change case, as in every lookup by a query value.
  EXPECT_EQ(station->get("/api/distribute/print?Bib=" + encode("a 1+é")).json()["Outcome"],
            "runnerNotFound");
  EXPECT_TRUE(onPath(*host, "/api/distribute/claim").empty());
  auto answer = station->get("/api/distribute/print?Bib=" + encode("A 1+É"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"Bib":"A 1+É","Outcome":"printed","Result":true})");
  auto rows = records();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["HostPending"], "");
  auto told = onPath(*host, "/api/distribute/claim");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].target, "/api/distribute/claim?UUID=" + rows[0]["UUID"].get<std::string>() +
                                "&Bib=A%201%2B%C3%89&Station=desk-1");
}

TEST_F(ExtensionPickUp, AKitTheHostKnowsIsOutIsRefusedWithoutPrinting) {
  host->on("/api/distribute/claim",
           StubReply{.status = 200,
                     .body = R"({"Outcome":"alreadyPickedUp","PickedUpAt":"2025-03-01 09:00:00",)"
                             R"("PickedUpBy":"desk-7","Result":false})"});
  auto answer = station->get("/api/distribute/print?Bib=" + encode("A 1+É")).json();
  EXPECT_EQ(answer["Outcome"], "alreadyPickedUp");
  EXPECT_EQ(answer["PickedUpBy"], "desk-7");
  EXPECT_EQ(answer["PickedUpAt"], "2025-03-01 09:00:00");
  EXPECT_TRUE(printer.printed().empty());
  EXPECT_TRUE(records().empty());
}

// A host that requires pairing answers a station without its key 401: the
// desk says the station is not paired and hands nothing out.
TEST_F(ExtensionPickUp, AHostThatRefusesAnUnpairedStationStopsTheDesk) {
  host->on("/api/", StubReply{.status = 401,
                              .body = R"({"Err":"unauthorized: pair first","Result":false})"});
  auto answer = station->get("/api/distribute/print?Bib=" + encode("A 1+É")).json();
  EXPECT_EQ(answer["Outcome"], "notPaired");
  EXPECT_EQ(answer["Result"], false);
  EXPECT_NE(answer.value("Err", "").find("this station is not paired with the host station"),
            std::string::npos)
      << answer;
  EXPECT_TRUE(printer.printed().empty());
  EXPECT_TRUE(records().empty());
  auto pull = station->get("/api/participant/host");
  EXPECT_EQ(pull.status, 500);
  EXPECT_EQ(pull.json()["Outcome"], "notPaired") << pull.body;
}

// The station's own merge counts a pick-up as passed on only when the host
// says it took it: a host without its event file answers 200 and Result
// false, and has taken nothing.
TEST_F(ExtensionPickUp, PickUpsWaitUntilTheHostTakesThemInItsMerge) {
  host->on("/api/distribute/claim", StubReply{.status = 404, .body = "404 page not found"});
  host->on("/api/distribute/merge",
           StubReply{.status = 200,
                     .body = R"({"Err":"database not connected, open or create event file first",)"
                             R"("Outcome":"noEventFile","Result":false})"});
  ASSERT_EQ(station->get("/api/distribute/print?Bib=" + encode("A 1+É")).json()["Outcome"],
            "printedHostNotTold");
  ASSERT_TRUE(eventually([&] { return onPath(*host, "/api/distribute/merge").size() >= 2; }));
  auto status = station->get("/api/distribute/deskStatus").json();
  EXPECT_EQ(status["HostBehind"], true);
  EXPECT_NE(status.value("LastMerge", "").find("did not take the records"), std::string::npos)
      << status;
  host->on("/api/distribute/merge", StubReply{.status = 200, .body = R"({"Result":true})"});
  EXPECT_TRUE(eventually(
      [&] { return station->get("/api/distribute/deskStatus").json()["HostBehind"] == false; }));
  auto merged = json::parse(onPath(*host, "/api/distribute/merge").back().body);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0]["Bib"], "A 1+É");
  EXPECT_EQ(merged[0]["Station"], "desk-1");
}

TEST_F(ExtensionPickUp, HostFailuresStillPrintHereAndMarkThePickUpForTheHost) {
  struct Case {
    std::string bib;
    StubReply reply;
  } cases[] = {
      {"B1", {.status = 404, .body = "404 page not found"}},
      {"B2", {.status = 200, .body = "{}", .contentType = "application/json", .hold = true}},
      {"B3", {.status = 200, .body = R"({"Err":"record not found","Result":false})"}},
  };
  for (const auto& c : cases) {
    addRunner({{"Bib", c.bib}});
    host->on("/api/distribute/claim", c.reply);
    auto answer = station->get("/api/distribute/print?Bib=" + c.bib);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json()["Outcome"], "printedHostNotTold") << answer.body;
    EXPECT_EQ(records().back()["HostPending"], "1");
  }
  host.reset();  // no host program at all
  addRunner({{"Bib", "B4"}});
  auto answer = station->get("/api/distribute/print?Bib=B4").json();
  EXPECT_EQ(answer["Outcome"], "printedHostNotTold");
  EXPECT_NE(answer.value("Err", "").find("GET http://127.0.0.2:"), std::string::npos) << answer;
  EXPECT_EQ(records().size(), 4u);
  EXPECT_EQ(printer.printed().size(), 4u);
}

}  // namespace
}  // namespace tf::test

namespace tf::test {
namespace {

// The shipped Linux printer program, with stand-ins for CUPS' lp and lpstat
// on its PATH.
TEST(TicketPrinterScript, PrintsThroughCupsOrSaysWhyNot) {
  const std::string script = std::string(TESSAFORM_STATION_DIR) + "/dist/assets/printticket.sh";
  TempDir dir;
  const fs::path bin = dir.path() / "bin";
  const fs::path empty = dir.path() / "empty";
  fs::create_directories(bin);
  fs::create_directories(empty);
  const fs::path image = dir.path() / "A 001.jpg";
  std::ofstream(image) << "jpeg";
  // Puts a small shell program in bin, which stands first on PATH and so hides a system tool of
  // the same name.
  auto writeTool = [&](const std::string& name, const std::string& body) {
    std::ofstream(bin / name) << "#!/bin/sh\n" << body;
    fs::permissions(bin / name, fs::perms::owner_all);
  };
  const fs::path calls = dir.path() / "lp-args.txt";
  // Writes one argument per line, so an argument holding a space stays recognisable. Each call
  // overwrites the file, and LP_STATUS chooses the exit status, 0 when unset.
  writeTool("lp", "printf '%s\\n' \"$@\" > '" + calls.string() + "'\nexit \"${LP_STATUS:-0}\"\n");
  // env -i clears the environment, so only PATH and the given variables reach the script. The
  // result is its exit status, or -1 if it did not exit normally. Paths are wrapped in single
  // quotes and must not contain one.
  auto run = [&](const std::string& path, const std::string& env, const std::string& args) {
    std::string command = "env -i PATH='" + path + ":/usr/bin:/bin' " + env + " /bin/sh '" +
                          script + "' " + args + " 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string quoted = "'" + image.string() + "'";

  EXPECT_EQ(run(bin.string(), "", ""), 2);
  EXPECT_EQ(run(bin.string(), "", "'" + (dir.path() / "missing.jpg").string() + "'"), 3);
  // The system folders stay on PATH, so a machine with a real lp cannot show this case and leaves
  // it out.
  if (std::system("command -v lp >/dev/null 2>&1") != 0) {
    EXPECT_EQ(run(empty.string(), "", quoted), 4);
  }
  writeTool("lpstat", "echo 'no system default destination'\n");
  EXPECT_EQ(run(bin.string(), "", quoted), 5);
  writeTool("lpstat", "echo 'system default destination: desk'\n");
  EXPECT_EQ(run(bin.string(), "", quoted), 0);
  std::ifstream in(calls);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  // "--" ends the options, so an image name starting with a dash is not read as one. The name with
  // a space arrives as a single argument.
  EXPECT_EQ(args, (std::vector<std::string>{"-s", "-t", "Tessaform ticket", "--", image.string()}));
  // A failure of lp itself comes through as the script's own status.
  EXPECT_EQ(run(bin.string(), "LP_STATUS=1", quoted), 1);
}

}  // namespace
}  // namespace tf::test
