// Participants end to end: the real program over HTTP, with a test HTTP
// server standing in for the host station where a lookup is forwarded.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "db/database.h"
#include "platform/network.h"
#include "support/serving.h"
#include "support/station.h"
#include "util/utf8_path.h"
#include "xlsx/read_rows.h"
#include "xlsx/writer.h"

namespace tf::test {
namespace {

using nlohmann::json;

// Stores the given text as the value of the Event category. Lookups later read the host's IP from
// it, so the text decides whether they stay local, are forwarded or fail. A failed ASSERT leaves
// just this function.
void openEvent(const Station& station, const std::string& eventSettings) {
  auto created = station.get("/api/eventFile/create?Name=Marathon&Category=Event&Value=" +
                             encode(eventSettings));
  ASSERT_EQ(created.body, R"({"Result":true})");
}

// Drops the HTTP status; the tests judge by the Result and Err of the parsed body.
json post(const Station& station, const std::string& body) {
  return station.send("POST", "/api/participant/crud", body).json();
}

using Rows = std::vector<std::vector<std::string>>;

// Writes a workbook of text cells into the station folder.
void writeWorkbook(const Station& station, const std::string& name, const Rows& rows) {
  auto sheet = xlsx::SheetWriter::create((station.folder() / name).string());
  ASSERT_TRUE(sheet);
  for (const auto& row : rows) {
    // The views point into the strings of rows, which outlive the call to writeRow. Rows may have
    // different lengths; missing cells at the end are simply not written.
    std::vector<std::string_view> cells(row.begin(), row.end());
    ASSERT_TRUE(sheet->writeRow(cells));
  }
  ASSERT_TRUE(sheet->save());
}

// Reads a downloaded workbook back.
Rows readDownload(const Station& station, const Answer& answer) {
  // Each call overwrites the same file, which is possible because the rows are returned as copies
  // in memory.
  auto file = station.folder() / "download.xlsx";
  std::ofstream(file, std::ios::binary) << answer.body;
  auto rows = xlsx::test::readWorkbook(file.string());
  // The error is read only when the expectation fails, which is when there is one.
  EXPECT_TRUE(rows) << rows.error().message;
  // An unreadable workbook becomes an empty list, so the caller's checks on its size fail next.
  return rows.value_or(Rows{});
}

std::string header(const Answer& answer, const std::string& name) {
  auto it = answer.headers.find(name);
  return it == answer.headers.end() ? "" : it->second;
}

TEST(ParticipantApi, ListLookUpChangeDeleteAndCount) {
  Station station;
  EXPECT_EQ(station.get("/api/participant/getAll").body, kNoEventFileAnswer);
  openEvent(station, R"({"IP":"127.0.0.1"})");
  EXPECT_EQ(station.get("/api/participant/getAll").body,
            R"({"ContestOptions":null,"Participants":[],"Result":true})");

  auto a = post(station, R"({"Bib":"A001","Name":"Li Lei","Contest":"marathon","Age":31})");
  ASSERT_EQ(a["Result"], true) << a.dump();
  EXPECT_EQ(a["Participants"]["ID"], 1);
  EXPECT_EQ(a["Participants"]["Bib"], "A001");
  post(station, R"({"Bib":"A002","Name":"Han Mei","Contest":"half"})");
  post(station, R"({"Bib":"A003","Name":"Sam","Contest":"marathon"})");
  auto dup = post(station, R"({"Bib":"A001"})");
  EXPECT_EQ(
      dup,
      json::parse(R"({"Err":"UNIQUE constraint failed: participant_models.bib","Result":false})"));
  EXPECT_EQ(post(station, "{\"Bib\":")["Result"], false);
  EXPECT_EQ(post(station, R"({"Age":"old"})")["Err"],
            "json: cannot unmarshal string into field ParticipantModel.Age of type integer");

  auto all = station.get("/api/participant/getAll");
  EXPECT_EQ(all.headers.find("Content-Type")->second, "application/json; charset=utf-8");
  auto list = all.json();
  ASSERT_EQ(list["Participants"].size(), 3u);
  EXPECT_EQ(list["Participants"][1]["Name"], "Han Mei");
  EXPECT_EQ(
      list["ContestOptions"],
      json::parse(R"([{"label":"marathon","value":"marathon"},{"label":"half","value":"half"}])"));
  // Keys of a record in field order, starting with the base fields.
  EXPECT_EQ(all.body.find(R"("Participants":[{"ID":1,"CreatedAt":")"),
            all.body.find("\"Participants\""));

  // Field and Value are upper-cased: bib a001 finds A001, a mixed-case name nothing.
  auto found = station.get("/api/participant/crud?Field=bib&Value=a001").json();
  EXPECT_EQ(found["Err"], "");
  EXPECT_EQ(found["Result"], true);
  ASSERT_EQ(found["Participants"].size(), 1u);
  EXPECT_EQ(found["Participants"][0]["Name"], "Li Lei");
  EXPECT_EQ(station.get("/api/participant/crud?Field=name&Value=Li+Lei").json()["Participants"],
            json::array());
  auto refused = station.get("/api/participant/crud?Value=A001").json();
  EXPECT_EQ(refused["Result"], false);
  EXPECT_EQ(refused["Err"], "Field \"\" names no column of participant_models");

  auto put =
      station.send("PUT", "/api/participant/crud", R"({"ID":1,"Name":"","Team":"rocket"})").json();
  EXPECT_EQ(put["Result"], true);
  EXPECT_EQ(put["Participants"]["Name"], "");
  auto changed =
      station.get("/api/participant/crud?Field=BIB&Value=A001").json()["Participants"][0];
  EXPECT_EQ(changed["Name"], "Li Lei");
  EXPECT_EQ(changed["Team"], "rocket");
  EXPECT_EQ(
      station.send("PUT", "/api/participant/crud", R"({"ID":77,"Name":"x"})").json()["Result"],
      true);

  EXPECT_EQ(station.send("DELETE", "/api/participant/crud?Field=bib&Value=a002").body,
            R"({"Participants":null,"Result":true})");
  EXPECT_EQ(station.send("DELETE", "/api/participant/crud?Field=bib&Value=nobody").body,
            R"({"Participants":null,"Result":true})");
  EXPECT_EQ(station.get("/api/participant/count").body, R"({"Result":true,"TotalCount":2})");
  auto exported = station.get("/api/participant/exportParticipants");
  EXPECT_EQ(exported.status, 200);
  EXPECT_EQ(exported.body, "");
  EXPECT_EQ(station.get("/api/participant/deleteAll").body,
            R"({"Message":"All participants deleted successfully","Result":true})");
  EXPECT_EQ(station.get("/api/participant/count").body, R"({"Result":true,"TotalCount":0})");
}

TEST(ParticipantApi, PageOfASearch) {
  Station station;
  openEvent(station, R"({"IP":"127.0.0.1"})");
  // The underscore and the percent sign in two of the names are there for the wildcard cases
  // below.
  for (const char* body : {
           R"({"Bib":"A001","Name":"Li Lei","IdCode":"110101199001011234","ChipCode":"E200AA"})",
           R"({"Bib":"A002","Name":"Han Mei","IdCode":"220101198505051111","ChipCode":"E200BB"})",
           R"({"Bib":"B010","Name":"li_na","IdCode":"X9","ChipCode":"0945FE0A"})",
           R"({"Bib":"B011","Name":"Lina 100%","IdCode":"","ChipCode":""})",
       })
    ASSERT_EQ(post(station, body)["Result"], true);
  // The total counts all matches, not the rows of the page: Limit=2 gives two bibs and still a
  // total of 4, and an offset beyond the end gives no bibs with the same total.
  struct Case {
    std::string query;
    int64_t total;
    std::vector<std::string> bibs;
  };
  // "LI" is found in three names whatever their letter case. An underscore used as an SQL LIKE
  // wildcard would match all four rows, but must find just the one name that contains it; %25
  // arrives as a percent sign and is treated likewise.
  const Case cases[] = {
      {"", 4, {"A001", "A002", "B010", "B011"}},
      {"?Limit=2", 4, {"A001", "A002"}},
      {"?Offset=2&Limit=2", 4, {"B010", "B011"}},
      {"?Offset=9", 4, {}},
      {"?Search=a00", 2, {"A001", "A002"}},         // bib, any letter case
      {"?Search=LI", 3, {"A001", "B010", "B011"}},  // name, any letter case
      {"?Search=%20han%20", 1, {"A002"}},           // blanks around it dropped
      {"?Search=19850505", 1, {"A002"}},            // ID number
      {"?Search=fe0a", 1, {"B010"}},                // chip code
      {"?Search=_", 1, {"B010"}},                   // no wildcard
      {"?Search=%25", 1, {"B011"}},                 // no wildcard
      {"?Search=nobody", 0, {}},
  };
  for (const auto& c : cases) {
    auto answer = station.get("/api/participant/page" + c.query).json();
    ASSERT_EQ(answer["Result"], true) << c.query << " " << answer.dump();
    EXPECT_EQ(answer["Total"], c.total) << c.query;
    std::vector<std::string> bibs;
    for (const auto& p : answer["Participants"]) bibs.push_back(p["Bib"]);
    EXPECT_EQ(bibs, c.bibs) << c.query;
  }
  // A limit that is not a number is refused, not replaced by a default.
  EXPECT_EQ(station.get("/api/participant/page?Limit=x").json()["Result"], false);
}

TEST(ParticipantWorkbooks, TemplateFillImportListChangeAndExport) {
  Station station;
  openEvent(station, R"({"IP":"127.0.0.1"})");

  // The templates, as downloads and by name.
  auto english = station.get("/api/participant/downloadTemplate");
  EXPECT_EQ(english.status, 200);
  EXPECT_EQ(header(english, "Content-Disposition"),
            "attachment;filename=participants_example.xlsx; "
            "filename*=UTF-8''participants_example.xlsx");
  Rows template_ = readDownload(station, english);
  ASSERT_EQ(template_.size(), 2u);
  EXPECT_EQ(template_[0].size(), 20u);
  auto chinese = station.get("/api/participant/downloadTemplate?language=Chinese");
  // The client here decodes the header's percent escapes: the station sends
  // "filename*=UTF-8''%E5%90%8D...".
  EXPECT_EQ(header(chinese, "Content-Disposition"),
            "attachment;filename=名单模板.xlsx; filename*=UTF-8''名单模板.xlsx");
  EXPECT_EQ(readDownload(station, chinese).at(0).at(0), "姓名");
  EXPECT_EQ(station.get("/api/participant/downloadTemplate?language=chinese&returnType=url").body,
            R"({"Result":true,"Url":"名单模板.xlsx"})");
  EXPECT_TRUE(std::filesystem::exists(station.folder() / pathOf("名单模板.xlsx")));
  auto other = station.get("/api/participant/downloadTemplate?returnType=none");
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(other.body, "");

  // Fill the English template and import it.
  Rows filled{template_[0]};
  filled.push_back({"a001",
                    "李雷",
                    "M",
                    "marathon",
                    "0945FE0A",
                    "ID card",
                    "110101198808180011",
                    "13600000001",
                    "chinese",
                    "Beijing",
                    "rocket",
                    "1988-08-18",
                    "36-40",
                    "A1",
                    "li@example.com",
                    "XL",
                    "1",
                    "0",
                    "36",
                    "elite"});
  filled.push_back({"A002", "Sam Runner", "F", "half"});
  filled.push_back({"A003", "Han Mei", "F", "half", "", "", "", "", "", "Xi'an"});
  writeWorkbook(station, "filled.xlsx", filled);
  auto dryRun =
      station.get("/api/participant/readFromFileTemp?fileUrl=filled.xlsx&mode=reset").json();
  EXPECT_EQ(dryRun["Result"], true);
  EXPECT_EQ(dryRun["readRowNum"], 3);
  EXPECT_EQ(dryRun["readColNum"], 16);
  EXPECT_EQ(dryRun["addRowNum"], 3);
  EXPECT_EQ(dryRun["updateRowNum"], 0);
  EXPECT_EQ(dryRun["titles"].size(), 16u);
  EXPECT_EQ(station.get("/api/participant/count").json()["TotalCount"], 0);
  auto imported = station.get("/api/participant/readFromFile?fileUrl=filled.xlsx&mode=RESET");
  EXPECT_EQ(imported.json()["addRowNum"], 3) << imported.body;
  EXPECT_NE(station.output().find("导入文件耗时："), std::string::npos);

  auto list = station.get("/api/participant/getAll").json();
  ASSERT_EQ(list["Participants"].size(), 3u);
  EXPECT_EQ(list["Participants"][0]["Bib"], "A001");
  EXPECT_EQ(list["Participants"][0]["Age"], 36);
  EXPECT_EQ(list["ContestOptions"].size(), 2u);
  auto found = station.get("/api/participant/crud?Field=mobile_phone&Value=13600000001").json();
  ASSERT_EQ(found["Participants"].size(), 1u);
  EXPECT_EQ(found["Participants"][0]["Name"], "李雷");

  // Update one, add one; a row whose bib is stored is dropped in mode add.
  writeWorkbook(
      station, "changes.xlsx",
      {{"参赛号", "姓名（必填）", "城市"}, {"A002", "Sam R.", ""}, {"A004", "New", "Wuhan"}});
  auto update =
      station.get("/api/participant/readFromFile?fileUrl=changes.xlsx&mode=Update").json();
  EXPECT_EQ(update["updateRowNum"], 1);
  EXPECT_EQ(update["addRowNum"], 1);
  EXPECT_EQ(update["titles"], json::parse(R"(["参赛号","姓名（必填）","城市"])"));
  auto add = station.get("/api/participant/readFromFileTemp?fileUrl=changes.xlsx&mode=add").json();
  EXPECT_EQ(add["addRowNum"], 0);
  EXPECT_EQ(
      station.get("/api/participant/crud?Field=bib&Value=a002").json()["Participants"][0]["Name"],
      "Sam R.");
  EXPECT_EQ(station.get("/api/participant/count").body, R"({"Result":true,"TotalCount":4})");

  // Failures: the dry run answers 500, the import 200; nothing is written.
  auto missing = station.get("/api/participant/readFromFileTemp?fileUrl=nothing.xlsx");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.json()["Result"], false);
  EXPECT_EQ(station.get("/api/participant/readFromFile?fileUrl=nothing.xlsx").json()["Result"],
            false);
  EXPECT_EQ(station.get("/api/participant/readFromFile?fileUrl=changes.xlsx&mode=merge").body,
            R"({"Err":"mode value wrong","Result":false})");
  // Mode reset onto stored bibs: refused by the dry run as by the import,
  // with the code the front-end reads.
  auto duplicate = station.get("/api/participant/readFromFile?fileUrl=changes.xlsx&mode=reset");
  EXPECT_EQ(duplicate.status, 200);
  EXPECT_EQ(duplicate.body,
            R"({"Err":"bib A002 of row 2 is stored already; mode reset adds every row",)"
            R"("Outcome":"bibStored","Result":false})");
  auto duplicateDry =
      station.get("/api/participant/readFromFileTemp?fileUrl=changes.xlsx&mode=reset");
  EXPECT_EQ(duplicateDry.status, 500);
  EXPECT_EQ(duplicateDry.body, duplicate.body);
  EXPECT_EQ(station.get("/api/participant/count").json()["TotalCount"], 4);
  writeWorkbook(station, "names.xlsx", {{"姓名"}, {"张三"}});
  EXPECT_EQ(
      station.get("/api/participant/readFromFile?fileUrl=names.xlsx&mode=add").json()["Outcome"],
      "noBibColumn");

  // The participant export, read back.
  auto exported = station.get("/api/exportFile/participants");
  EXPECT_EQ(header(exported, "Content-Disposition"),
            "attachment;filename=participants_export.xlsx; "
            "filename*=UTF-8''participants_export.xlsx");
  Rows rows = readDownload(station, exported);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], template_[0]);
  std::vector<std::string> first = filled[1];
  first[0] = "A001";  // bibs are upper-cased on import
  EXPECT_EQ(rows[1], first);
  EXPECT_EQ(rows[4][0], "A004");
  EXPECT_EQ(station.get("/api/exportFile/participants?returnType=URL").body,
            R"({"Result":true,"Url":"participants_export.xlsx"})");

  // Chip checks and pick-ups as another program left them in the event file.
  {
    auto event = db::Database::open((station.folder() / "Marathon.zdb").string());
    ASSERT_TRUE(event.exec(
        "INSERT INTO chip_check_record_models (created_at, chip_code) VALUES "
        "('2025-03-01 10:00:00+08:00', '0945FE0A'), ('2025-03-01 10:05:00+08:00', '0945FE0A');"
        "INSERT INTO distribute_data (uuid, name, gender, contest, bib, id_code, print_time) "
        "VALUES "
        "('8d3f1c52-6a0e-4f4b-9a43-2f8f0d3b7c11', '李雷', 'M', 'marathon', 'A001', 'X1', "
        "'2025-03-01 09:30:00')"));
  }
  Rows chips =
      readDownload(station, station.get("/api/exportFile/participantsChip?returnType=file"));
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[1], (std::vector<std::string>{"A001", "李雷", "M", "marathon", "0945FE0A",
                                                "2025-03-01 10:05:00"}));
  EXPECT_EQ(station.get("/api/exportFile/distributeRecords?returnType=url").body,
            R"({"Result":true,"Url":"distributeRecords_export.xlsx"})");
  auto pickUps = station.get("/api/exportFile/distributeRecords");
  EXPECT_EQ(header(pickUps, "Content-Disposition"),
            "attachment;filename=distributeRecords_export.xlsx; "
            "filename*=UTF-8''distributeRecords_export.xlsx");
  Rows picked = readDownload(station, pickUps);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[1][3], "A001");
  EXPECT_EQ(picked[1][8], "2025-03-01 09:30:00");
}

TEST(ParticipantApi, LookupWithUnreadableEventSettingsFailsWith500) {
  Station station;
  // An empty text is not JSON, so the host's IP cannot be read from the settings.
  openEvent(station, "");
  auto answer = station.get("/api/participant/crud?Field=bib&Value=A001");
  EXPECT_EQ(answer.status, 500);
  // The error has a shape of its own: a single key "error", without Result and Err.
  EXPECT_EQ(answer.json().size(), 1u);
  EXPECT_TRUE(answer.json()["error"].is_string());
}

TEST(ParticipantApi, ExtensionWhoseHostFailsTheWlanTestLooksUpLocally) {
  Station station;
  // A documentation address: no echo reply comes back.
  openEvent(station, R"({"IP":"198.51.100.7"})");
  post(station, R"({"Bib":"A001","Name":"Li Lei"})");
  // The host does not answer the ping, so the station searches its own event file and finds the
  // participant just added. A lookup passed on could not have succeeded.
  auto found = station.get("/api/participant/crud?Field=bib&Value=A001").json();
  EXPECT_EQ(found["Result"], true);
  ASSERT_EQ(found["Participants"].size(), 1u);
}

TEST(ParticipantApi, AnAddressOfThisStationCountsAsTheHost) {
  // The event settings name this PC on the port this station serves: the
  // lookup must not call the station's own API, which would wait for the
  // lock the lookup holds.
  int web = freeTcpPort(), api = freeTcpPort();
  StationOptions options;
  options.args = {std::to_string(web), std::to_string(api)};
  // With the host port equal to its own API port, the loopback host address means this station.
  // The HostStation tests use the same address with another port, and there the lookup is
  // forwarded.
  options.env = {{"TESSAFORM_HOST_API_PORT", std::to_string(api)},
                 {"TESSAFORM_REQUEST_TIMEOUT_MS", "2000"}};
  // The short request timeout set above limits the wait to about two seconds if the station did
  // call itself; the test would then fail instead of hanging.
  Station station(options);
  openEvent(station, R"({"IP":"127.0.0.2"})");
  post(station, R"({"Bib":"A001","Name":"Li Lei"})");
  auto found = station.get("/api/participant/crud?Field=bib&Value=A001");
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.json()["Result"], true);
  EXPECT_EQ(found.json()["Participants"].size(), 1u);
}

// A host station on 127.0.0.2 (another loopback address, so this station
// does not take it for itself) that answers as the test sets it up.
class HostStation : public ::testing::Test {
 protected:
  static constexpr const char* kHostIp = "127.0.0.2";
  httplib::Server host;
  std::optional<Serving> serving;
  int port = 0;
  // Guards lastQuery, status and body, which the test thread and the server's threads both use.
  std::mutex lock;
  std::string lastQuery;
  int status = 200;
  std::string body;

  void SetUp() override {
    if (!platform::IsWLANConnected(kHostIp).value_or(false))
      GTEST_SKIP() << "this machine cannot ping " << kHostIp
                   << " (no ICMP rights or no LAN address)";
    host.Get("/api/distribute/extensionQuery",
             [this](const httplib::Request& req, httplib::Response& res) {
               std::lock_guard guard(lock);
               lastQuery = req.target.substr(req.target.find('?') + 1);
               res.status = status;
               res.set_content(body, "application/json; charset=utf-8");
             });
    serving.emplace(host, kHostIp);
    port = serving->port();
  }
  void TearDown() override { serving.reset(); }
  void answer(int newStatus, std::string newBody) {
    std::lock_guard guard(lock);
    status = newStatus;
    body = std::move(newBody);
  }
  StationOptions extensionOptions() const {
    StationOptions options;
    options.env = {{"TESSAFORM_HOST_API_PORT", std::to_string(port)},
                   {"TESSAFORM_REQUEST_TIMEOUT_MS", "2000"}};
    return options;
  }
};

TEST_F(HostStation, ExtensionPassesTheLookupOnAndTheHostsAnswerBack) {
  Station station(extensionOptions());
  openEvent(station, std::string(R"({"IP":")") + kHostIp + "\"}");

  answer(200, R"({"Err":"","Participants":[{"Bib":"A001","Name":"李雷"}],"Result":true})");
  auto found = station.get("/api/participant/crud?Field=bib&Value=" + encode("a001 b/ü"));
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.json(),
            json::parse(R"({"Err":"","Participants":[{"Bib":"A001","Name":"李雷"}],"Result":true,)"
                        R"("Source":"host"})"));
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(lastQuery, "Field=BIB&Value=A001%20B%2F%C3%BC");
  }

  struct Case {
    int hostStatus;
    std::string hostBody;
    int status;
    std::string answer;  // the whole body, or only the key "error" is checked when empty
  } cases[] = {
      {200, R"({"Err":"no such bib","Result":false})", 200,
       R"({"Err":"no such bib","Participants":null,"Result":false,"Source":"host"})"},
      {200, R"({"Result":true,"Participants":{"odd":1},"Extra":2})", 200,
       R"({"Err":"","Participants":{"odd":1},"Result":true,"Source":"host"})"},
      // A host that does not answer the lookup: this station's own list
      // answers, and says so.
      {404, "404 page not found", 200,
       R"({"Err":"","HostErr":"the host station answered with status 404","Participants":[],)"
       R"("Result":true,"Source":"localFallback"})"},
      {200, "not json", 500, ""},
      {200, "", 500, R"({"error":"EOF"})"},
      {200, R"({"Result":"yes"})", 500,
       R"({"error":"json: cannot unmarshal string into field host lookup answer.Result of type bool"})"},
      {200, R"([1,2])", 500, ""},
  };
  for (const auto& c : cases) {
    answer(c.hostStatus, c.hostBody);
    auto got = station.get("/api/participant/crud?Field=BIB&Value=A001");
    EXPECT_EQ(got.status, c.status) << c.hostBody;
    if (c.answer.empty()) {
      EXPECT_EQ(got.json().size(), 1u) << got.body;
      EXPECT_TRUE(got.json()["error"].is_string()) << got.body;
    } else {
      EXPECT_EQ(got.body, c.answer);
    }
  }

  // The host stops answering: this station's own list, and the reason.
  serving->stop();
  auto gone = station.get("/api/participant/crud?Field=BIB&Value=A001");
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(gone.json()["Source"], "localFallback");
  std::string error = gone.json()["HostErr"];
  EXPECT_NE(error.find("127.0.0.2:" + std::to_string(port)), std::string::npos) << error;
}

// A host that keeps its answer alive by trickling it, each byte well within
// the per-wait limit, is given up at the call deadline, so the lookup does
// not hold the station's request lock longer.
TEST_F(HostStation, ATricklingHostIsGivenUpAtTheCallDeadline) {
  std::atomic<bool> stop = false;
  host.set_pre_routing_handler([&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      // Paces the trickle: one byte each 100 ms until the caller leaves.
      for (int i = 0; i < 300 && !stop; ++i) {
        if (!sink.write(" ", 1)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return false;
    });
    return httplib::Server::HandlerResponse::Handled;
  });
  StationOptions options = extensionOptions();
  options.env.emplace_back("TESSAFORM_CALL_TIMEOUT_MS", "1000");
  Station station(options);
  openEvent(station, std::string(R"({"IP":")") + kHostIp + "\"}");
  auto got = station.get("/api/participant/crud?Field=BIB&Value=A001");
  stop = true;
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.json()["Source"], "localFallback");
  std::string error = got.json()["HostErr"];
  EXPECT_NE(error.find("not complete within 1000 ms"), std::string::npos) << error;
  EXPECT_EQ(station.get("/api?addNum=1").body, R"({"message":1})");
}

}  // namespace
}  // namespace tf::test
