// Only the event's own stations: real host and extension stations paired
// through the host's pairing code as the Stations screens do it, talking
// over the host's TLS port; strangers on the network (a station holding
// another key, a plain client from another address) refused on every route;
// a relay between an extension and the host records what a listener on the
// network would see, and sends it again later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "desk/pairing_code.h"
#include "platform/network.h"
#include "race_event.h"
#include "support/peers.h"
#include "support/relay.h"
#include "support/station.h"
#include "support/test_printer.h"
#include "util/codec.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What must never cross the network in the clear: the runners' names, ID
// numbers and phone numbers.
struct Runner {
  const char* bib;
  const char* name;
  const char* idCode;
  const char* phone;
};
constexpr Runner kRunners[] = {
    {"A001", "李秀英", "110101199003071234", "13800138001"},
    {"A002", "Margarethe Vandersloot", "310104198812249876", "13911112222"},
    {"A003", "Quentin Okonkwo-Baptiste", "44030519950101555X", "13722223333"},
};

json pairing(const Station& station) {
  return station.get("/api/pairing").json();
}

// Pairs the extension as its Stations screen does: the code the host's
// screen shows, typed into the extension's.
json pairWith(const Station& extension, const std::string& code) {
  return extension.send("POST", "/api/pairing/take", json{{"Code", code}}.dump()).json();
}

// The lines of the station's request log, once it holds more than `after`
// (the log is written just after each answer).
std::vector<std::string> logLinesPast(const Station& station, size_t after) {
  std::vector<std::string> lines;
  (void)eventually([&] {
    lines.clear();
    std::ifstream in(station.folder() / "logs" / "output.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines.size() > after;
  });
  return lines;
}

// The pairing code of the host's key, pointing at another port (a relay's).
std::string codeForPort(const std::string& hostCode, int port) {
  auto parsed = desk::parsePairingCode(hostCode);
  EXPECT_TRUE(parsed) << parsed.error().message;
  return desk::formatPairingCode({parsed->key, port});
}

class Pairing : public ::testing::Test {
 protected:
  std::unique_ptr<Station> host;
  std::vector<std::unique_ptr<TestPrinter>> printers;
  // Nothing listens here: a station that called the host's API port in
  // plain HTTP would get no answer, so every answer came over TLS.
  int deadApiPort = freeTcpPort();

  void SetUp() override {
    if (!platform::IsWLANConnected(kHostIp).value_or(false))
      GTEST_SKIP() << "this machine cannot ping " << kHostIp
                   << " (no ICMP rights or no LAN address)";
    host = std::make_unique<Station>();
    createEvent(*host, "127.0.0.1");
    for (const auto& r : kRunners) {
      auto added = host->send("POST", "/api/participant/crud",
                              json{{"Bib", r.bib},
                                   {"Name", r.name},
                                   {"IdCode", r.idCode},
                                   {"MobilePhone", r.phone},
                                   {"Contest", "Full"}}
                                  .dump());
      ASSERT_EQ(added.json()["Result"], true) << added.body;
    }
    auto setting = host->send(
        "POST", "/api/settings/crud",
        json{{"Name", "Ticket footer"}, {"Category", "Print"}, {"Value", "See you at the start"}}
            .dump());
    ASSERT_EQ(setting.json()["Result"], true) << setting.body;
  }

  std::string hostCode() const { return pairing(*host)["Code"].get<std::string>(); }

  // `mergeEveryMs`: how often the station's own services merge into the
  // host (0: the default minute).
  std::unique_ptr<Station> extension(const std::string& name, int mergeEveryMs = 0) {
    printers.push_back(std::make_unique<TestPrinter>());
    StationOptions options;
    options.env = {{"TESSAFORM_HOST_API_PORT", std::to_string(deadApiPort)},
                   {"TESSAFORM_REQUEST_TIMEOUT_MS", "5000"},
                   {"TESSAFORM_CONNECT_TIMEOUT_MS", "3000"},
                   {"TESSAFORM_STATION_NAME", name}};
    if (mergeEveryMs)
      options.env.emplace_back("TESSAFORM_MERGE_INTERVAL_MS", std::to_string(mergeEveryMs));
    for (auto& e : printers.back()->env()) options.env.push_back(e);
    auto station = std::make_unique<Station>(options);
    createEvent(*station, kHostIp);
    return station;
  }

  std::unique_ptr<Station> pairedExtension(const std::string& name, int mergeEveryMs = 0) {
    auto station = extension(name, mergeEveryMs);
    auto taken = pairWith(*station, hostCode());
    EXPECT_EQ(taken["Paired"], true) << taken;
    EXPECT_EQ(taken["Fingerprint"], pairing(*host)["Fingerprint"]);
    return station;
  }

  // Plain requests from another host of the network to the host's API port.
};

TEST_F(Pairing, TwoPairedExtensionsWorkTheWholeStoryOverTheHostsTlsPort) {
  auto hostState = pairing(*host);
  EXPECT_EQ(hostState["Role"], "host");
  EXPECT_EQ(hostState["Required"], true);
  EXPECT_EQ(hostState["TlsPort"], host->tlsPort());
  EXPECT_TRUE(hostState["Code"].get<std::string>().starts_with("TF1-")) << hostState;

  auto first = pairedExtension("first");
  auto second = pairedExtension("second");
  EXPECT_EQ(pairing(*first)["Role"], "extension");
  EXPECT_EQ(pairing(*first)["Code"], "");
  EXPECT_EQ(pairing(*first)["HostTlsPort"], host->tlsPort());

  for (auto* station : {first.get(), second.get()}) {
    EXPECT_EQ(station->get("/api/distribute/extensionSetting").body, R"({"Result":true})");
    auto pulled = station->get("/api/settings/crud?Name=Ticket+footer").json()["settings"];
    ASSERT_EQ(pulled.size(), 1u) << pulled;
    EXPECT_EQ(pulled[0]["Value"], "See you at the start");
    EXPECT_EQ(station->get("/api/participant/host").body, R"({"Result":true})");
    EXPECT_EQ(station->get("/api/participant/count").json()["TotalCount"], 3);
    auto lookup = station->get("/api/participant/crud?Field=ID_CODE&Value=110101199003071234");
    EXPECT_EQ(lookup.json()["Source"], "host") << lookup.body;
    EXPECT_EQ(lookup.json()["Participants"][0]["Bib"], "A001");
  }

  EXPECT_EQ(first->get("/api/distribute/print?Bib=A001").body,
            R"({"Bib":"A001","Outcome":"printed","Result":true})");
  EXPECT_EQ(second->get("/api/distribute/print?Bib=A001").outcome(), "alreadyPickedUp");
  EXPECT_EQ(second->get("/api/distribute/print?Bib=A002").outcome(), "printed");
  EXPECT_EQ(pickUps(*host).size(), 2u);
  for (auto* station : {first.get(), second.get()}) {
    EXPECT_EQ(station->get("/api/distribute/queryAndMerge").body, R"({"Result":true})");
    for (const auto& record : pickUps(*station)) EXPECT_TRUE(pickUps(*host).count(record));
  }
}

TEST_F(Pairing, AStationWithAnotherKeyAndAPlainClientFromTheLanAreRefusedEverywhere) {
  auto paired = pairedExtension("paired");
  ASSERT_EQ(paired->get("/api/participant/host").body, R"({"Result":true})");
  auto stranger = extension("stranger");
  ASSERT_EQ(stranger->send("POST", "/api/participant/crud", R"({"Bib":"A003","Name":"x"})")
                .json()["Result"],
            true);
  auto otherKey = secureRandomBytes(16);
  ASSERT_TRUE(otherKey);
  auto taken = pairWith(*stranger, desk::formatPairingCode({*otherKey, host->tlsPort()}));
  ASSERT_EQ(taken["Paired"], true) << taken;
  const auto before = pickUps(*host);

  // The stranger's desk says why, and hands nothing out.
  auto print = stranger->get("/api/distribute/print?Bib=A003");
  EXPECT_EQ(print.outcome(), "notPaired") << print.body;
  EXPECT_EQ(print.json()["Result"], false);
  EXPECT_NE(print.json().value("Err", "").find("not paired"), std::string::npos) << print.body;
  EXPECT_TRUE(printers.back()->printed().empty());
  auto pull = stranger->get("/api/participant/host");
  EXPECT_EQ(pull.status, 500);
  EXPECT_EQ(pull.json()["Outcome"], "notPaired") << pull.body;
  EXPECT_EQ(stranger->get("/api/distribute/extensionSetting").json()["Outcome"], "notPaired");
  EXPECT_EQ(stranger->get("/api/distribute/queryAndMerge").json()["Outcome"], "notPaired");
  auto lookup = stranger->get("/api/participant/crud?Field=BIB&Value=A001").json();
  EXPECT_EQ(lookup["Source"], "localFallback") << lookup;
  EXPECT_EQ(lookup["HostOutcome"], "notPaired");

  // A plain client on another host: 401 on every route, the station routes
  // included, in the usual envelope.
  struct Case {
    std::string method, path, body;
  };
  const std::string record = R"([{"UUID":"0b9f1c8e-2f4a-4c1e-9d3b-7a6e5c4b3a21","Bib":"A003"}])";
  for (const auto& c : std::vector<Case>{
           {"GET", "/api/participant/getAll", ""},
           {"GET", "/api/distribute/extension?Bib=A003&UUID=0b9f1c8e-2f4a-4c1e-9d3b-7a6e5c4b3a21",
            ""},
           {"GET", "/api/distribute/claim?Bib=A003&UUID=0b9f1c8e-2f4a-4c1e-9d3b-7a6e5c4b3a21", ""},
           {"POST", "/api/distribute/merge", record},
           {"GET", "/api/distribute/extensionQuery?Field=BIB&Value=A001", ""},
           {"GET", "/api/distribute/claims", ""},
           {"GET", "/api/settings/all", ""},
           {"GET", "/api/fileResource/all", ""},
           {"GET", "/api?addNum=1", ""},
           {"GET", "/api/pairing", ""},
           {"POST", "/api/pairing/require", R"({"Required":false})"},
           {"GET", "/api/participant/deleteAll", ""},
           {"OPTIONS", "/api/participant/getAll", ""},
       }) {
    auto answer = host->fromLan(c.method, c.path, c.body);
    EXPECT_EQ(answer.status, 401) << c.method << " " << c.path << " " << answer.body;
    EXPECT_EQ(answer.json()["Result"], false) << c.path;
    EXPECT_NE(answer.json().value("Err", "").find("paired"), std::string::npos) << c.path;
  }

  // Nothing changed on the host.
  EXPECT_EQ(pickUps(*host), before);
  EXPECT_EQ(host->get("/api/participant/count").json()["TotalCount"], 3);
  EXPECT_EQ(host->get("/api?addNum=0").body, R"({"message":0})");
  EXPECT_EQ(pairing(*host)["Required"], true);
  // The paired station goes on as before.
  EXPECT_EQ(paired->get("/api/distribute/print?Bib=A003").outcome(), "printed");
}

TEST_F(Pairing, TheNetworkSeesNoRunnersDataAndARecordedCallReplayedLaterChangesNothing) {
  TrafficRelay relay(host->tlsPort(), "127.0.0.1", kHostIp);
  auto watched = extension("watched");
  ASSERT_EQ(pairWith(*watched, codeForPort(hostCode(), relay.port()))["Paired"], true);

  ASSERT_EQ(watched->get("/api/distribute/extensionSetting").body, R"({"Result":true})");
  ASSERT_EQ(watched->get("/api/participant/host").body, R"({"Result":true})");
  for (const auto& r : kRunners) {
    auto lookup =
        watched->get(std::string("/api/participant/crud?Field=ID_CODE&Value=") + r.idCode);
    ASSERT_EQ(lookup.json()["Source"], "host") << lookup.body;
  }
  ASSERT_EQ(watched->get("/api/distribute/print?Bib=A002").outcome(), "printed");
  ASSERT_EQ(watched->get("/api/distribute/queryAndMerge").body, R"({"Result":true})");
  ASSERT_EQ(watched->get("/api/participant/count").json()["TotalCount"], 3);

  const std::string seen = relay.allBytes();
  ASSERT_GT(seen.size(), 1000u);
  for (const auto& r : kRunners) {
    for (const char* secret : {r.name, r.idCode, r.phone, r.bib})
      EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
  }
  for (const char* plain : {"HTTP/1.1", "Participants", "See you at the start", "GET /api"})
    EXPECT_EQ(seen.find(plain), std::string::npos) << plain;

  // Every recorded connection sent again: the host answers none and logs
  // no request, and its pick-ups stay as they were.
  const auto before = pickUps(*host);
  // Up to the line of that request.
  size_t logged = 0;
  ASSERT_TRUE(eventually([&] {
    auto lines = logLinesPast(*host, 0);
    logged = lines.size();
    return !lines.empty() && lines.back().find("/api/distribute/getAll") != std::string::npos;
  }));
  auto connections = relay.connections();
  ASSERT_FALSE(connections.empty());
  for (const auto& c : connections) {
    std::string answer = relay.replay(c.fromClient, std::chrono::milliseconds(5000));
    EXPECT_EQ(answer.find("HTTP/1.1"), std::string::npos);
  }
  // The next line of the log is the request that follows, nothing between.
  EXPECT_EQ(pickUps(*host), before);
  auto lines = logLinesPast(*host, logged);
  ASSERT_GT(lines.size(), logged);
  EXPECT_NE(lines[logged].find("/api/distribute/getAll"), std::string::npos) << lines[logged];
}

TEST_F(Pairing, ANewKeyOnTheHostRefusesTheOldExtensionsUntilTheyArePairedAgain) {
  auto first = pairedExtension("first", 200);
  ASSERT_EQ(first->get("/api/participant/host").body, R"({"Result":true})");
  // A lookup leaves the extension a connection to the host, kept for the
  // next call.
  ASSERT_EQ(first->get("/api/participant/crud?Field=BIB&Value=A002").json()["Source"], "host");
  const std::string oldCode = hostCode();
  auto renewed = host->send("POST", "/api/pairing/renew").json();
  ASSERT_EQ(renewed["Result"], true) << renewed;
  EXPECT_NE(renewed["Code"], oldCode);

  auto refused = first->get("/api/distribute/print?Bib=A001");
  EXPECT_EQ(refused.outcome(), "notPaired") << refused.body;
  EXPECT_EQ(first->get("/api/participant/host").json()["Outcome"], "notPaired");
  // Its station services say so in the last merge.
  EXPECT_TRUE(eventually([&] {
    return first->get("/api/distribute/deskStatus")
               .json()
               .value("LastMerge", "")
               .find("not paired") != std::string::npos;
  }));
  // The old code pairs nobody any more.
  auto late = extension("late");
  ASSERT_EQ(pairWith(*late, oldCode)["Paired"], true);
  EXPECT_EQ(late->get("/api/participant/host").json()["Outcome"], "notPaired");

  ASSERT_EQ(pairWith(*first, renewed["Code"].get<std::string>())["Paired"], true);
  EXPECT_EQ(first->get("/api/distribute/print?Bib=A001").outcome(), "printed");
  EXPECT_EQ(pickUps(*host).size(), 1u);

  // The key is the event file's: it stays the same after the host closes
  // and opens the file again.
  const std::string path = host->get("/api/eventFile/current").json()["DbPath"];
  ASSERT_EQ(host->get("/api/eventFile/close").json()["Result"], true);
  ASSERT_EQ(host->get("/api/eventFile/open?DbFilePath=" + encode(path)).body, R"({"Result":true})");
  EXPECT_EQ(hostCode(), renewed["Code"]);
}

TEST_F(Pairing, WithPairingOffTheHostAnswersPlainCallsAsBefore) {
  auto paired = pairedExtension("paired");
  ASSERT_EQ(paired->get("/api/participant/host").body, R"({"Result":true})");
  auto off = host->send("POST", "/api/pairing/require", R"({"Required":false})").json();
  ASSERT_EQ(off["Required"], false) << off;

  // The station routes answer another host in plain HTTP; the rest still
  // only this PC.
  auto all = host->fromLan("GET", "/api/participant/getAll");
  EXPECT_EQ(all.status, 200);
  EXPECT_EQ(all.json()["Participants"].size(), 3u);
  EXPECT_EQ(host->fromLan("GET", "/api/participant/deleteAll").status, 403);
  // The pairing itself is shown and changed only on the host's own PC.
  EXPECT_EQ(host->fromLan("GET", "/api/pairing").status, 403);
  EXPECT_EQ(host->fromLan("POST", "/api/pairing/require", R"({"Required":true})").status, 403);
  // Paired stations go on over TLS.
  EXPECT_EQ(paired->get("/api/distribute/print?Bib=A001").outcome(), "printed");

  auto on = host->send("POST", "/api/pairing/require", R"({"Required":true})").json();
  ASSERT_EQ(on["Required"], true);
  EXPECT_EQ(host->fromLan("GET", "/api/participant/getAll").status, 401);
}

TEST_F(Pairing, CodesAreCheckedAsTheyAreTaken) {
  auto station = extension("careful");
  const std::string code = hostCode();
  std::string typo = code;
  typo[5] = typo[5] == 'A' ? 'B' : 'A';
  std::string lowerCase;
  for (char c : code) lowerCase.push_back(c == '-' ? ' ' : static_cast<char>(std::tolower(c)));
  struct Case {
    std::string code;
    std::string says;
  };
  for (const auto& c : std::vector<Case>{
           {"", "no pairing code"},
           {"hello", "no pairing code"},
           {code.substr(0, code.size() - 3), "not complete"},
           {typo, "typing error"},
       }) {
    auto answer = pairWith(*station, c.code);
    EXPECT_EQ(answer["Result"], false) << c.code;
    EXPECT_NE(answer.value("Err", "").find(c.says), std::string::npos) << answer;
  }
  EXPECT_EQ(pairing(*station)["Paired"], false);
  EXPECT_EQ(pairWith(*station, lowerCase)["Paired"], true);
  EXPECT_EQ(pairing(*station)["Fingerprint"], pairing(*host)["Fingerprint"]);
  // The host shows its code and takes none.
  auto onHost = pairWith(*host, code);
  EXPECT_EQ(onHost["Result"], false);
  EXPECT_NE(onHost.value("Err", "").find("host"), std::string::npos);
  // The code is taken from the body only: never an address the log keeps.
  EXPECT_EQ(station->send("POST", "/api/pairing/take", "").status, 400);
}

}  // namespace
}  // namespace tf::test
