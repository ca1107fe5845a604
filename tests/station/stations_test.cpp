// Several stations at one event, end to end: a real host station and real
// extension stations, each in its own station folder on its own API port.
// The extensions reach the host on 127.0.0.2 (another loopback address, so
// that they do not take it for themselves) at the host API port of their
// station configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "platform/network.h"
#include "race_event.h"
#include "support/peer_stub.h"
#include "support/peers.h"
#include "support/station.h"
#include "support/test_printer.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void addParticipant(const Station& station, const std::string& bib) {
  auto added = station
                   .send("POST", "/api/participant/crud",
                         json{{"Bib", bib}, {"Name", "Runner " + bib}, {"Contest", "Full"}}.dump())
                   .json();
  ASSERT_EQ(added["Result"], true) << added;
}

// Returns whole records, so comparing two stations covers the other fields as well as the bibs.
json participants(const Station& station) {
  return station.get("/api/participant/getAll").json()["Participants"];
}

// A set, so order does not matter; a bib listed twice would not show.
std::set<std::string> bibs(const Station& station) {
  std::set<std::string> out;
  for (const auto& p : participants(station)) out.insert(p["Bib"].get<std::string>());
  return out;
}

// "1" once the kit was handed out. An unknown bib and one not yet handed out both give "", so
// tests must ask for bibs that exist.
std::string isPrint(const Station& station, const std::string& bib) {
  auto found = station.get("/api/participant/crud?Field=BIB&Value=" + bib).json();
  return found["Participants"].empty() ? ""
                                       : found["Participants"][0]["IsPrint"].get<std::string>();
}

StationOptions extensionOptions(int hostPort, const TestPrinter* printer = nullptr,
                                const std::string& name = "extension") {
  StationOptions options;
  options.env = {{"TESSAFORM_HOST_API_PORT", std::to_string(hostPort)},
                 {"TESSAFORM_REQUEST_TIMEOUT_MS", "3000"},
                 {"TESSAFORM_CONNECT_TIMEOUT_MS", "2000"},
                 {"TESSAFORM_STATION_NAME", name},
                 // The station's own merge tries again soon while the host is away.
                 {"TESSAFORM_HOST_RETRY_MS", "300"}};
  if (printer)
    for (auto& e : printer->env()) options.env.push_back(e);
  return options;
}

// A merge body of `count` pick-up records of the bibs given in turn, each
// under a UUID of its own.
std::string pickUpList(size_t count, const std::vector<std::string>& bibs,
                       const std::string& extra = "") {
  std::string out = "[";
  out.reserve(count * 120);
  char uuid[64];
  for (size_t i = 0; i < count; ++i) {
    if (i) out.push_back(',');
    std::snprintf(uuid, sizeof uuid, "6f1c2a3e-0000-4000-8000-%012zu", i);
    out.append(R"({"UUID":")").append(uuid).append(R"(","Bib":")");
    out.append(bibs[i % bibs.size()]).append(R"(","CreatedAt":"2026-05-01T09:30:00+08:00")");
    out.append(extra).append("}");
  }
  return out + "]";
}

// A host's answer listing `count` runners with bibs R1, R2, ...
std::string runnerList(size_t count) {
  std::string out = R"({"Participants":[)";
  for (size_t i = 1; i <= count; ++i)
    out.append(i > 1 ? "," : "").append(R"({"Bib":"R)").append(std::to_string(i)).append("\"}");
  return out + R"(],"Result":true})";
}

// Files of lists being received that are left in the station folder.
size_t stagingFiles(const Station& station) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(station.folder()))
    if (entry.path().filename().string().rfind(".staging-", 0) == 0) ++count;
  return count;
}

// How many pick-up records the station holds.
size_t pickUpCount(const Station& station) {
  return station.get("/api/distribute/getAll").json()["Data"].size();
}

class Stations : public ::testing::Test {
 protected:
  TempDir hostData;  // the host's event file outlives a host process
  int hostWebPort = freeTcpPort();
  int hostApiPort = freeTcpPort();
  std::unique_ptr<Station> host;

  void SetUp() override {
    // A check that fails counts as unreachable. Skipping returns from SetUp before a host is
    // started, and the test body does not run.
    if (!platform::IsWLANConnected(kHostIp).value_or(false))
      GTEST_SKIP() << "this machine cannot ping " << kHostIp
                   << " (no ICMP rights or no LAN address)";
    startHost();
    // With its own address in the event this station takes itself for the host.
    createEvent(*host, "127.0.0.1", eventPath());
    for (const char* bib : {"A001", "A002", "A003"}) addParticipant(*host, bib);
  }

  std::string eventPath() const { return (hostData.path() / "Marathon.zdb").string(); }

  void startHost() {
    StationOptions options;
    options.args = {std::to_string(hostWebPort), std::to_string(hostApiPort)};
    // The new Station is built before the old pointer is released, so host must be empty by now;
    // otherwise two processes would compete for the same ports.
    host = std::make_unique<Station>(options);
  }
  // A fresh process has no event file open. It is opened and not created again, since creating
  // would add the event and contest rows a second time.
  void restartHost() {
    startHost();
    ASSERT_EQ(host->get("/api/eventFile/open?DbFilePath=" + encode(eventPath())).body,
              R"({"Result":true})");
  }

  // Each extension prints on a printer of its own.
  std::vector<std::unique_ptr<TestPrinter>> printers;
  std::unique_ptr<Station> extension(
      const std::string& name = "extension",
      const std::vector<std::pair<std::string, std::string>>& env = {}) {
    printers.push_back(std::make_unique<TestPrinter>());
    auto options = extensionOptions(hostApiPort, printers.back().get(), name);
    options.env.insert(options.env.end(), env.begin(), env.end());
    auto station = std::make_unique<Station>(options);
    createEvent(*station, kHostIp);
    return station;
  }
  size_t ticketsPrinted() const {
    size_t n = 0;
    for (const auto& p : printers) n += p->printed().size();
    return n;
  }
};

TEST_F(Stations, PrintsOnExtensionsReachTheHostAndMissedOnesAreMergedOnce) {
  auto first = extension("first");
  auto second = extension("second");
  for (auto* station : {first.get(), second.get()}) {
    EXPECT_EQ(station->get("/api/participant/host").body, R"({"Result":true})");
    EXPECT_EQ(participants(*station), participants(*host));
  }

  EXPECT_EQ(first->get("/api/distribute/print?Bib=a001").body,
            R"({"Bib":"A001","Outcome":"printed","Result":true})");
  EXPECT_EQ(pickUps(*host), pickUps(*first));
  EXPECT_EQ(isPrint(*host, "A001"), "1");
  EXPECT_EQ(host->get("/api/distribute/getAll").json()["Data"][0]["Station"], "first");

  // The host goes away; the extensions go on handing out kits.
  host.reset();
  auto down = second->get("/api/distribute/print?Bib=A002");
  EXPECT_EQ(down.status, 200);
  EXPECT_EQ(down.outcome(), "printedHostNotTold") << down.body;
  EXPECT_EQ(first->get("/api/distribute/print?Bib=A003").outcome(), "printedHostNotTold");
  EXPECT_EQ(second->get("/api/distribute/queryAndMerge").json()["Result"], false);

  restartHost();
  // The extensions' own merges bring what the host missed, without a page
  // asking for it; merges asked for by hand add nothing more.
  EXPECT_TRUE(eventually([&] { return pickUps(*host).size() == 3; })) << pickUps(*host).size();
  for (auto* station : {first.get(), second.get()})
    EXPECT_TRUE(eventually(
        [&] { return station->get("/api/distribute/deskStatus").json()["HostBehind"] == false; }));
  for (int round = 0; round < 2; ++round) {
    for (auto* station : {first.get(), second.get()})
      EXPECT_EQ(station->get("/api/distribute/queryAndMerge").body, R"({"Result":true})");
  }
  auto onHost = pickUps(*host);
  EXPECT_EQ(onHost.size(), 3u);
  for (auto* station : {first.get(), second.get()})
    for (const auto& record : pickUps(*station)) EXPECT_TRUE(onHost.count(record)) << record.first;
  for (const char* bib : {"A001", "A002", "A003"}) EXPECT_EQ(isPrint(*host, bib), "1") << bib;
  EXPECT_NE(first->output().find("这里是要去请求合并数据"), std::string::npos);

  // The host itself calls nobody.
  EXPECT_EQ(host->get("/api/distribute/queryAndMerge").json()["Result"], false);
}

// Two desks scan the same runner in the same instant, over and over: one
// ticket each time, and the other desk is told where the kit went.
TEST_F(Stations, TwoDesksScanningOneRunnerAtOnceHandOutOneKit) {
  constexpr int kRunners = 100;
  // Built by appending: GCC 12 for mingw misreads "R" + std::to_string(i).
  auto bibOf = [](int i) {
    std::string bib = "R";
    bib += std::to_string(i);
    return bib;
  };
  for (int i = 0; i < kRunners; ++i) addParticipant(*host, bibOf(i));
  auto first = extension("first");
  auto second = extension("second");
  for (auto* station : {first.get(), second.get()})
    ASSERT_EQ(station->get("/api/participant/host").body, R"({"Result":true})");

  for (int i = 0; i < kRunners; ++i) {
    const std::string bib = bibOf(i);
    Answer answers[2];
    std::thread other([&] { answers[1] = second->get("/api/distribute/print?Bib=" + bib); });
    answers[0] = first->get("/api/distribute/print?Bib=" + bib);
    other.join();
    std::multiset<std::string> outcomes{answers[0].outcome(), answers[1].outcome()};
    ASSERT_EQ(outcomes, (std::multiset<std::string>{"alreadyPickedUp", "printed"}))
        << answers[0].body << " " << answers[1].body;
    const Answer& refused = answers[0].outcome() == "printed" ? answers[1] : answers[0];
    const std::string winner = answers[0].outcome() == "printed" ? "first" : "second";
    EXPECT_EQ(refused.json()["PickedUpBy"], winner);
  }
  EXPECT_EQ(ticketsPrinted(), static_cast<size_t>(kRunners));
  EXPECT_EQ(pickUps(*host).size(), static_cast<size_t>(kRunners));
  EXPECT_EQ(host->get("/api/distribute/doubles").body, R"({"Doubles":[],"Result":true})");
}

// While the host is away each extension decides alone: both hand out the
// same runner. Once the host is back, their own merges bring both pick-ups,
// and the host lists the runner as handed out twice.
TEST_F(Stations, HandOutsWhileTheHostWasAwayAreListedAsDoubles) {
  auto first = extension("first");
  auto second = extension("second");
  for (auto* station : {first.get(), second.get()})
    ASSERT_EQ(station->get("/api/participant/host").body, R"({"Result":true})");
  host.reset();
  for (auto* station : {first.get(), second.get()})
    EXPECT_EQ(station->get("/api/distribute/print?Bib=A002").outcome(), "printedHostNotTold");
  // A desk still refuses a runner it handed out itself.
  EXPECT_EQ(first->get("/api/distribute/print?Bib=A002").outcome(), "alreadyPickedUp");

  restartHost();
  json doubles;
  EXPECT_TRUE(eventually([&] {
    doubles = host->get("/api/distribute/doubles").json()["Doubles"];
    return doubles.size() == 1 && doubles[0]["PickUps"].size() == 2;
  })) << doubles;
  ASSERT_EQ(doubles.size(), 1u);
  EXPECT_EQ(doubles[0]["Bib"], "A002");
  std::set<std::string> stations;
  for (const auto& p : doubles[0]["PickUps"]) stations.insert(p["Station"].get<std::string>());
  EXPECT_EQ(stations, (std::set<std::string>{"first", "second"}));
  // Once the host knows, a third scan anywhere is refused.
  EXPECT_EQ(second->get("/api/distribute/print?Bib=A002").outcome(), "alreadyPickedUp");
  EXPECT_EQ(ticketsPrinted(), 2u);
}

// Each extension keeps the host's list of the event's pick-ups: while the
// host is away, a runner handed out at another desk is still refused, and
// the answer names that desk.
TEST_F(Stations, WhileTheHostIsAwayAnExtensionRefusesARunnerTheHostsListNames) {
  auto first = extension("first");
  auto second = extension("second", {{"TESSAFORM_MERGE_INTERVAL_MS", "200"}});
  for (auto* station : {first.get(), second.get()})
    ASSERT_EQ(station->get("/api/participant/host").body, R"({"Result":true})");
  ASSERT_EQ(first->get("/api/distribute/print?Bib=A001").outcome(), "printed");
  EXPECT_TRUE(eventually(
      [&] { return second->get("/api/distribute/deskStatus").json()["KnownPickUps"] == 1; }));

  host.reset();
  auto refused = second->get("/api/distribute/print?Bib=A001").json();
  EXPECT_EQ(refused["Outcome"], "alreadyPickedUp") << refused;
  EXPECT_EQ(refused["PickedUpBy"], "first");
  EXPECT_FALSE(refused.value("PickedUpAt", "").empty()) << refused;
  EXPECT_TRUE(printers[1]->printed().empty());
  // A runner nobody had is handed out here, and kept for the host.
  EXPECT_EQ(second->get("/api/distribute/print?Bib=A002").outcome(), "printedHostNotTold");
  EXPECT_EQ(printers[1]->printed().size(), 1u);
}

// A printer that hangs holds up only the desk that waits on it: the
// extension and its host answer everything else at once, a second scan of
// the runner included (peer_waits_test.cpp has trickling hosts and
// platforms).
TEST_F(Stations, APeerThatHangsHoldsUpOnlyTheDeskWaitingOnIt) {
  auto desk = extension("desk");
  ASSERT_EQ(desk->get("/api/participant/host").body, R"({"Result":true})");
  printers.back()->mode("wait");
  auto print =
      std::async(std::launch::async, [&] { return desk->get("/api/distribute/print?Bib=A001"); });
  // The print has started (its claim is on the host) and is waiting on the
  // printer; the station answers meanwhile.
  ASSERT_TRUE(eventually([&] { return printers.back()->printed().size() == 1; }));
  EXPECT_EQ(desk->get("/api/participant/count").json()["TotalCount"], 3);
  // A second scan of the runner is refused at once, not after the printer.
  EXPECT_EQ(desk->get("/api/distribute/print?Bib=A001").outcome(), "alreadyPickedUp");
  EXPECT_EQ(print.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  printers.back()->release();
  EXPECT_EQ(host->get("/api/participant/count").json()["TotalCount"], 3);
  EXPECT_EQ(print.get().outcome(), "printed");
}

TEST_F(Stations, HostAnswersExtensionCallsAndRefusesBadOnes) {
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // An empty answer means that the message is not compared in full; just its mention of the bad
  // UUID is checked.
  struct Case {
    std::string query;
    std::string answer;
  } cases[] = {
      {"UUID=" + uuid + "&Bib=a001", R"({"Result":true})"},
      {"UUID=" + uuid + "&Bib=A001", R"({"Result":true})"},  // the same pick-up again
      {"UUID=not-a-uuid&Bib=A002", ""},
      {"UUID=" + std::string("1f8fad5b-d9cb-469f-a165-70867728950e") + "&Bib=Z999",
       R"({"Err":"record not found","Result":false})"},
  };
  for (const auto& c : cases) {
    auto got = host->get("/api/distribute/extension?" + c.query);
    // Refused calls come with status 200 too, and Result carries the outcome.
    EXPECT_EQ(got.status, 200);
    if (c.answer.empty()) {
      EXPECT_EQ(got.json()["Result"], false);
      // The message quotes the UUID in upper case, although an accepted one is stored in lower
      // case.
      EXPECT_NE(got.json()["Err"].get<std::string>().find("NOT-A-UUID"), std::string::npos);
    } else {
      EXPECT_EQ(got.body, c.answer) << c.query;
    }
  }
  // After four calls there is one record: the repeat added none, and neither did the bad UUID or
  // the unknown bib.
  EXPECT_EQ(pickUps(*host), (std::set<std::pair<std::string, std::string>>{{uuid, "A001"}}));
  EXPECT_EQ(isPrint(*host, "A002"), "");

  // Field and Value are accepted in lower case and matched against the upper-case bib.
  auto query = host->get("/api/distribute/extensionQuery?Field=bib&Value=a002").json();
  EXPECT_EQ(query["Result"], true);
  ASSERT_EQ(query["Participants"].size(), 1u);
  EXPECT_EQ(query["Participants"][0]["Bib"], "A002");
  auto badField = host->get("/api/distribute/extensionQuery?Field=nonsense&Value=1").json();
  EXPECT_EQ(badField["Result"], false);
  EXPECT_NE(badField["Err"].get<std::string>().find("NONSENSE"), std::string::npos);

  // Merge bodies that are not a list of pick-up records: 400, nothing added.
  for (const char* body : {"", "not json", "{}", R"([1,2])", R"([{"UUID":5}])",
                           R"([{"Bib":["A002"]}])", R"([{"CreatedAt":"yesterday"}])"}) {
    // The bodies range from empty through valid JSON of the wrong shape to fields of the wrong
    // type or an unreadable time.
    auto got = host->send("POST", "/api/distribute/merge", body);
    EXPECT_EQ(got.status, 400) << body;
    EXPECT_TRUE(got.json()["error"].is_string()) << body << " " << got.body;
  }
  EXPECT_EQ(pickUps(*host).size(), 1u);
  EXPECT_EQ(isPrint(*host, "A002"), "");
}

// A merge is bounded in records and in the length of each field; one it
// refuses, wherever the fault lies in it, stores nothing and marks nobody.
TEST_F(Stations, AMergeRefusedForItsSizeStoresNothing) {
  const std::string longName(257, 'n');
  struct Case {
    std::string name;
    std::string body;
    std::string error;
  } cases[] = {
      {"more records than a merge takes",
       "[" +
           [] {
             std::string empties = "{}";
             for (int i = 1; i < 1'000'001; ++i) empties.append(",{}");
             return empties;
           }() +
           "]",
       "the list holds more than 1000000 DistributeData records"},
      {"a field longer than a pick-up's", pickUpList(3, {"A001"}, R"(,"Name":")" + longName + "\""),
       "DistributeData.Name is longer than 256 bytes"},
      {"the fault after many good records", pickUpList(2500, {"A001", "A002"}).insert(1, "5,"),
       "json: cannot unmarshal number 5 into a DistributeData record"},
      {"a fault at the end", pickUpList(2500, {"A001", "A002"}) + "x",
       "[json.exception.parse_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = host->send("POST", "/api/distribute/merge", c.body);
    EXPECT_EQ(got.status, 400) << got.body.substr(0, 300);
    ASSERT_TRUE(got.json()["error"].is_string()) << got.body.substr(0, 300);
    EXPECT_EQ(got.json()["error"].get<std::string>().rfind(c.error, 0), 0u) << got.body;
  }
  EXPECT_EQ(pickUpCount(*host), 0u);
  EXPECT_EQ(isPrint(*host, "A001"), "");
  EXPECT_EQ(isPrint(*host, "A002"), "");

  // The texts other stations name a pick-up with are bounded as well.
  const std::string longText(257, 'S');
  for (const std::string& query :
       {"/api/distribute/claim?UUID=0f8fad5b-d9cb-469f-a165-70867728950e&Bib=A001&Station=" +
            longText,
        "/api/distribute/claim?UUID=0f8fad5b-d9cb-469f-a165-70867728950e&Bib=" + longText,
        "/api/distribute/extension?UUID=0f8fad5b-d9cb-469f-a165-70867728950e&Bib=" + longText}) {
    auto got = host->get(query).json();
    EXPECT_EQ(got["Result"], false) << query;
    EXPECT_NE(got["Err"].get<std::string>().find("is longer than 256 bytes"), std::string::npos)
        << got;
  }
  EXPECT_EQ(pickUpCount(*host), 0u);
  EXPECT_EQ(isPrint(*host, "A001"), "");
}

// A long merge is stored batch by batch, and the station answers other
// requests between the batches: a desk waits for one batch, never for the
// whole merge.
TEST_F(Stations, ALongMergeLetsOtherRequestsInBetweenItsBatches) {
  const size_t records = 100'000;
  const std::string body = pickUpList(records, {"A001", "A002", "A003"});
  auto merge = std::async(std::launch::async,
                          [&] { return host->send("POST", "/api/distribute/merge", body); });
  // Some of the merge is stored and seen while the rest is still coming.
  // The wait lasts until the merge answers, however slow the machine is: the
  // fault is a merge that ends before any of it was seen.
  size_t seen = 0;
  bool mergeAnswered = false;
  ASSERT_TRUE(eventually(
      [&] {
        seen = host->get("/api/distribute/claims").json()["Claims"].size();
        mergeAnswered = merge.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        return seen > 0 || mergeAnswered;
      },
      std::chrono::minutes(4)));
  EXPECT_GT(seen, 0u) << "nothing of the merge was seen before it answered";
  EXPECT_LT(seen, records) << "the first records were seen only after the whole merge";
  auto merged = merge.get();
  EXPECT_EQ(merged.body, R"({"Result":true})") << merged.failure << "\n"
                                               << host->output() << "\nrequest log:\n"
                                               << readFile(host->folder() / "logs/output.log");
  EXPECT_EQ(pickUpCount(*host), records);
  for (const char* bib : {"A001", "A002", "A003"}) EXPECT_EQ(isPrint(*host, bib), "1") << bib;
}

TEST_F(Stations, SettingsAndFilesArePulledAndProtectedSettingsKept) {
  // A failed ASSERT in here leaves the lambda, not the test.
  auto post = [](const Station& station, const json& setting) {
    ASSERT_EQ(station.send("POST", "/api/settings/crud", setting.dump()).json()["Result"], true);
  };
  post(*host, {{"Name", "Half"}, {"Category", "Contest"}, {"Value", "21"}});
  post(*host, {{"Name", "Printer"}, {"Category", "Desk"}, {"Value", "left"}});
  std::ofstream(host->folder() / "logo.png") << "host logo";
  std::ofstream(host->folder() / "map.png") << "host map";
  for (const char* name : {"logo", "map"}) {
    // The resource is described in the query, not in a body. FilePath names the file just written
    // to the station folder.
    auto stored = host->send("POST", std::string("/api/fileResource/crud?Name=") + name +
                                         "&FileName=" + name + ".png&FilePath=" + name + ".png");
    ASSERT_EQ(stored.json()["Result"], true) << stored.body;
  }

  auto station = extension();
  // Not protected, so the pull must remove it: the shared settings are replaced, not added to.
  post(*station, {{"Name", "Local only"}, {"Category", "Desk"}, {"Value", "x"}});
  // Same resource name as on the host but other content, to show which side wins.
  std::ofstream(station->folder() / "logo.png") << "own logo";
  ASSERT_EQ(
      station->send("POST", "/api/fileResource/crud?Name=logo&FileName=logo.png&FilePath=logo.png")
          .json()["Result"],
      true);
  auto ownProtected = station->get("/api/settings/crud?Category=Event").json()["settings"];
  auto ownContest = station->get("/api/settings/crud?Name=" + encode("Default Contest")).json();

  EXPECT_EQ(station->get("/api/distribute/extensionSetting").body, R"({"Result":true})");
  // Twice: the second pull replaces what the first brought.
  EXPECT_EQ(station->get("/api/distribute/extensionSetting").body, R"({"Result":true})");

  EXPECT_EQ(station->get("/api/settings/crud?Category=Event").json()["settings"], ownProtected);
  EXPECT_EQ(station->get("/api/settings/crud?Name=" + encode("Default Contest")).json(),
            ownContest);
  std::set<std::string> shared;
  const json all = station->get("/api/settings/all").json();
  for (const auto& s : all["Setting"])
    shared.insert(s["Name"].get<std::string>() + "=" + s["Value"].get<std::string>());
  // "Local only" is gone, and the host's two settings are there.
  EXPECT_EQ(shared, (std::set<std::string>{"Half=21", "Printer=left"}));

  auto files = station->get("/api/fileResource/crud").json()["FileResources"];
  // Files are treated differently from settings: a name the station already has keeps its own
  // content, and missing ones are added. Two pulls still leave 2 entries, not 3.
  ASSERT_EQ(files.size(), 2u) << files;
  EXPECT_EQ(files[0]["Name"], "logo");
  EXPECT_EQ(files[0]["FileBody"], "b3duIGxvZ28=");  // "own logo": kept
  EXPECT_EQ(files[1]["Name"], "map");

  EXPECT_EQ(host->get("/api/distribute/extensionSetting").body,
            R"({"Err":"The host cannot be pulled","Result":false})");
}

TEST_F(Stations, ParticipantPullFromTheHostItselfChangesNothing) {
  // The host's own address stops the pull with Result false and an empty Err, so there is no
  // message to show.
  EXPECT_EQ(host->get("/api/participant/host").body, R"({"Err":"","Result":false})");
  EXPECT_EQ(bibs(*host), (std::set<std::string>{"A001", "A002", "A003"}));
}

// Every failure of a participant pull leaves the local list as it was.
TEST(ParticipantPull, FailuresLeaveTheLocalListUnchanged) {
  if (!platform::IsWLANConnected(kHostIp).value_or(false))
    GTEST_SKIP() << "this machine cannot ping " << kHostIp;
  PeerStub stub(PeerStub::Scheme::kHttp, kHostIp);
  // A real host station without an event file open.
  Station idle;

  struct Case {
    std::string name;
    int port;
    StubReply reply;
    int status;
    std::string error;  // the start of the "error" text; empty: any
  } cases[] = {
      {"no event file on the host", idle.apiPort(), {}, 500, "the host station 127.0.0.2 sent no"},
      {"host answers 404",
       stub.port(),
       {404, "404 page not found"},
       404,
       "API returned a non-OK status: 404"},
      {"not JSON", stub.port(), {200, "<html>"}, 500, ""},
      {"empty body", stub.port(), {200, ""}, 500, "EOF"},
      {"Result false", stub.port(), {200, R"({"Participants":[],"Result":false})"}, 500, ""},
      {"no list", stub.port(), {200, R"({"Result":true})"}, 500, ""},
      {"list of the wrong type", stub.port(), {200, R"({"Participants":{"Bib":1}})"}, 500, ""},
      {"record of the wrong type",
       stub.port(),
       {200, R"({"Participants":[{"Bib":7}]})"},
       500,
       "json: cannot unmarshal number"},
      {"a bib twice",
       stub.port(),
       {200, R"({"Participants":[{"ID":1,"Bib":"X1"},{"ID":1,"Bib":"X2"}],"Result":true})"},
       500,
       ""},
      {"cut off", stub.port(), {200, R"({"Participants":[{"Bib":"X1"},{"Bib")"}, 500, ""},
      {"more runners than a pull takes",
       stub.port(),
       {200, runnerList(200'001)},
       500,
       "the list holds more than 200000 ParticipantModel records"},
      {"a field longer than a spreadsheet cell",
       stub.port(),
       {200, R"({"Participants":[{"Bib":"X1","Name":")" + std::string(131'073, 'n') + R"("}]})"},
       500,
       "ParticipantModel.Name is longer than 131072 bytes"},
      {"a fault after many batches",
       stub.port(),
       {200, runnerList(5'000).insert(std::string_view(R"({"Participants":[)").size(), "7,")},
       500,
       "json: cannot unmarshal number 7 into a ParticipantModel record"},
      {"a fault at the end", stub.port(), {200, runnerList(5'000) + "]"}, 500, ""},
      {"slow host", stub.port(), {200, "{}", "application/json", std::chrono::seconds(5)}, 500, ""},
      {"nothing listening", freeTcpPort(), {}, 500, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stub.on("/", c.reply);
    Station station(extensionOptions(c.port));
    createEvent(station, kHostIp);
    for (const char* bib : {"L1", "L2"}) addParticipant(station, bib);
    auto got = station.get("/api/participant/host");
    EXPECT_EQ(got.status, c.status) << got.body;
    ASSERT_TRUE(got.json()["error"].is_string()) << got.body;
    EXPECT_EQ(got.json()["error"].get<std::string>().rfind(c.error, 0), 0u) << got.body;
    EXPECT_EQ(bibs(station), (std::set<std::string>{"L1", "L2"}));
    // The lock was given back, and nothing of the list is left on disk.
    EXPECT_EQ(station.get("/api/participant/count").json()["TotalCount"], 2);
    EXPECT_EQ(stagingFiles(station), 0u);
  }
}

// The pulled list is the host's to the byte: ids, times with their
// fractions and offsets, texts beyond ASCII, numbers, the order; and a list
// that replaces a longer one leaves nothing of it.
TEST_F(Stations, APulledListIsTheHostsByteForByte) {
  for (const json& p :
       {json{{"ID", 90},
             {"Bib", "b-lower"},
             {"Name", "张三 \"Zhang\" \\ San"},
             {"CreatedAt", "2024-05-01T08:30:05.25+08:00"},
             {"UpdatedAt", "2024-05-01T08:30:05.000001-03:30"},
             {"Age", -4},
             {"UserDefinedValue20", "\u00e9\n\t"}},
        json{{"ID", 7}, {"Bib", "Z7"}, {"IsPrint", "1"}, {"CreatedAt", "0001-01-01T00:00:00Z"}}}) {
    auto added = host->send("POST", "/api/participant/crud", p.dump()).json();
    ASSERT_EQ(added["Result"], true) << added;
  }
  auto station = extension();
  for (int i = 0; i < 20; ++i) addParticipant(*station, std::string("L").append(std::to_string(i)));
  ASSERT_EQ(station->get("/api/participant/host").body, R"({"Result":true})");
  EXPECT_EQ(station->get("/api/participant/getAll").body,
            host->get("/api/participant/getAll").body);
  EXPECT_EQ(stagingFiles(*station), 0u);
}

// A settings pull is all or nothing: when the host fails to give its files,
// or sends a list past its bounds, neither settings nor files change.
TEST(SettingsPull, AFailedPullChangesNothing) {
  if (!platform::IsWLANConnected(kHostIp).value_or(false))
    GTEST_SKIP() << "this machine cannot ping " << kHostIp;
  PeerStub stub(PeerStub::Scheme::kHttp, kHostIp);
  const std::string settings =
      R"({"Result":true,"Setting":[{"Name":"Half","Category":"Contest","Value":"21"}]})";
  const std::string files =
      R"({"Result":true,"FileResource":[{"Name":"map","FileName":"map.png","FileBody":"bWFw"}]})";
  auto many = [](size_t count, const std::string& record) {
    std::string out = "[";
    for (size_t i = 0; i < count; ++i) out.append(i ? "," : "").append(record);
    return out + "]";
  };
  struct Case {
    std::string name;
    StubReply settings, files;
    int status;
    std::string error;  // the start of the "error" text; empty: any
  } cases[] = {
      {"files answer 500",
       {200, settings},
       {500, "broken"},
       500,
       "API returned a non-OK status: 500"},
      {"files that do not decode",
       {200, settings},
       {200, R"({"FileResource":[{"FileBody":7}]})"},
       500,
       ""},
      {"more settings than a pull takes",
       {200, R"({"Result":true,"Setting":)" + many(10'001, R"({"Name":"s"})") + "}"},
       {200, files},
       500,
       "the list holds more than 10000 Setting records"},
      {"a setting value too long",
       {200, R"({"Setting":[{"Name":"s","Value":")" + std::string((1 << 20) + 1, 'v') + R"("}]})"},
       {200, files},
       500,
       "Setting.Value is longer than 1048576 bytes"},
      {"a file name too long",
       {200, settings},
       {200, R"({"FileResource":[{"FileName":")" + std::string(4097, 'f') + R"("}]})"},
       500,
       "FileResources.FileName is longer than 4096 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stub.on("/api/settings/all", c.settings);
    stub.on("/api/fileResource/all", c.files);
    Station station(extensionOptions(stub.port()));
    createEvent(station, kHostIp);
    ASSERT_EQ(station.send("POST", "/api/settings/crud", R"({"Name":"Own","Category":"Desk"})")
                  .json()["Result"],
              true);
    const json before = station.get("/api/settings/crud").json();
    auto got = station.get("/api/distribute/extensionSetting");
    EXPECT_EQ(got.status, c.status) << got.body.substr(0, 300);
    ASSERT_TRUE(got.json()["error"].is_string()) << got.body.substr(0, 300);
    EXPECT_EQ(got.json()["error"].get<std::string>().rfind(c.error, 0), 0u) << got.body;
    EXPECT_EQ(station.get("/api/settings/crud").json(), before);
    EXPECT_EQ(station.get("/api/fileResource/all").json()["FileResource"].size(), 0u);
  }
}

}  // namespace
}  // namespace tf::test
