// The station while one of its requests waits on a peer, end to end: an
// extension station with a test HTTPS server for the platform, a test HTTP
// server for its host on 127.0.0.2, the test printer program and a UDP
// timing device. A peer that hangs or trickles holds up only the request
// that waits on it; an event file switched meanwhile is never written by it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include "platform/network.h"
#include "platform_station.h"
#include "support/event_file_rows.h"
#include "support/peers.h"
#include "support/test_printer.h"

namespace tf::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kHostIp = "127.0.0.2";

// What a peer answers, by exact path. A path may be held (no answer until
// the test lets it go) or trickled (blanks before the answer until then).
class PeerScript {
 public:
  explicit PeerScript(PeerStub& stub) {
    stub.on("/", [this](const SeenRequest& r) { return reply(r); });
  }
  ~PeerScript() { letGo(); }

  void answer(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    replies_[path] = StubReply{.status = 200, .body = std::move(body)};
  }
  void hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_.insert(path);
  }
  void trickle(const std::string& path) {
    std::lock_guard lock(mutex_);
    trickled_.insert(path);
  }
  void letGo() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
      trickled_.clear();
    }
    changed_.notify_all();
  }
  int asked(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = asked_.find(path);
    return it == asked_.end() ? 0 : it->second;
  }

 private:
  StubReply reply(const SeenRequest& r) {
    std::unique_lock lock(mutex_);
    ++asked_[r.path];
    changed_.wait(lock, [&] { return !held_.count(r.path); });
    auto it = replies_.find(r.path);
    StubReply out =
        it != replies_.end()
            ? it->second
            : StubReply{.status = 404, .body = "404 page not found", .contentType = "text/plain"};
    if (trickled_.count(r.path)) {
      out.trickle = milliseconds(20);
      out.trickleOn = [this, path = r.path] {
        std::lock_guard guard(mutex_);
        return trickled_.count(path) > 0;
      };
    }
    return out;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, StubReply> replies_;
  std::set<std::string> held_, trickled_;
  std::map<std::string, int> asked_;
};

class PeerWaits : public PlatformStationTest {
 protected:
  TestPrinter printer;
  PeerStub hostStub{PeerStub::Scheme::kHttp, kHostIp};
  // Destroyed before the stubs, so that no request waits in them then.
  std::unique_ptr<PeerScript> host, onPlatform;

  void SetUp() override {
    if (!platform::IsWLANConnected(kHostIp).value_or(false))
      GTEST_SKIP() << "this machine cannot ping " << kHostIp
                   << " (no ICMP rights or no LAN address)";
    host = std::make_unique<PeerScript>(hostStub);
    onPlatform = std::make_unique<PeerScript>(platform);
    host->answer("/api/distribute/claim", R"({"Result":true})");
    host->answer("/api/distribute/release", R"({"Result":true})");
    host->answer("/api/distribute/claims", R"({"Claims":[],"Result":true})");
    host->answer("/api/distribute/merge", R"({"Result":true})");
    host->answer("/api/distribute/extensionQuery",
                 R"({"Err":"","Participants":[{"Bib":"R1","Name":"on the host"}],"Result":true})");
    onPlatform->answer("/api/send-bibs", R"({"runner":{"signed":"1"}})");
    onPlatform->answer("/api/sent-bibs", R"({"msg":"ok"})");
    auto env = printer.env();
    env.insert(env.end(), {{"TESSAFORM_HOST_API_PORT", std::to_string(hostStub.port())},
                           {"TESSAFORM_STATION_NAME", "desk-1"},
                           // Far longer than any step of the test: only the
                           // test ends a wait.
                           {"TESSAFORM_CALL_TIMEOUT_MS", "120000"},
                           {"TESSAFORM_PRINTER_TIMEOUT_MS", "120000"},
                           {"TESSAFORM_MERGE_INTERVAL_MS", "600000"}});
    start(env);
  }
  void TearDown() override {
    if (host) host->letGo();
    if (onPlatform) onPlatform->letGo();
    printer.release();
  }

  // Creates (and so opens) the event file NAME.zdb with `runners` runners.
  std::filesystem::path openEvent(const std::string& name, const json& settings, int runners) {
    auto created = station->get("/api/eventFile/create?Name=" + name +
                                "&Category=Event&Value=" + encode(settings.dump()));
    EXPECT_EQ(created.body, R"({"Result":true})");
    for (int i = 1; i <= runners; ++i) {
      std::string bib = "R";
      bib += std::to_string(i);
      auto added = station->send("POST", "/api/participant/crud",
                                 json{{"Bib", bib}, {"IdCode", "ID" + bib}}.dump());
      EXPECT_EQ(added.json()["Result"], true) << added.body;
    }
    return station->folder() / (name + ".zdb");
  }
};

std::future<Answer> ask(const Station& station, const std::string& target) {
  return std::async(std::launch::async, [&station, target] { return station.get(target); });
}

bool stillWaiting(std::future<Answer>& answer) {
  return answer.wait_for(milliseconds(0)) == std::future_status::timeout;
}

// A printer that hangs, and a host and a platform that trickle their
// answers: while one request waits on each, the same station answers every
// other request, and a timing device's reads at 1,000 a second are all
// stored.
TEST_F(PeerWaits, APeerThatHangsOrTricklesHoldsUpOnlyTheRequestWaitingOnIt) {
  const auto file = openEvent("Race", eventSettings(true, true, false, kHostIp), 5);
  UdpPeer device;
  const int local = freeUdpPort();
  ASSERT_EQ(station
                ->get("/api/device/udp/init?PcLocalPort=" + std::to_string(local) + "&DevicePort=" +
                      std::to_string(device.port()) + "&Connected=True&Name=finish")
                .json()["Result"],
            true);

  struct Case {
    std::string name;
    std::string target;
    std::function<void()> stall;
    std::function<bool()> stalled;  // the peer has the request
    std::function<void()> letGo;
    std::string key, value;  // what the answer says in the end
  } cases[] = {
      {"the printer hangs", "/api/distribute/print?Bib=R1", [&] { printer.mode("wait"); },
       [&] { return printer.printed().size() == 1; },
       [&] {
         printer.release();
         printer.mode("");
       },
       "Outcome", "printed"},
      {"the host trickles its answer to the claim", "/api/distribute/print?Bib=R2",
       [&] { host->trickle("/api/distribute/claim"); },
       [&] { return host->asked("/api/distribute/claim") == 2; }, [&] { host->letGo(); }, "Outcome",
       "printed"},
      {"the platform trickles the waiver check", "/api/distribute/print?Bib=R3",
       [&] { onPlatform->trickle("/api/send-bibs"); },
       [&] { return onPlatform->asked("/api/send-bibs") == 3; }, [&] { onPlatform->letGo(); },
       "Outcome", "printed"},
      {"the platform trickles its answer to the notification", "/api/distribute/print?Bib=R4",
       [&] { onPlatform->trickle("/api/sent-bibs"); },
       [&] { return onPlatform->asked("/api/sent-bibs") == 4; }, [&] { onPlatform->letGo(); },
       "Outcome", "printed"},
      {"the host trickles its answer to a lookup", "/api/participant/crud?Field=BIB&Value=R5",
       [&] { host->trickle("/api/distribute/extensionQuery"); },
       [&] { return host->asked("/api/distribute/extensionQuery") == 1; }, [&] { host->letGo(); },
       "Source", "host"},
  };
  constexpr int kReads = 1000;
  int sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.stall();
    auto waiting = ask(*station, c.target);
    ASSERT_TRUE(eventually(c.stalled));

    // The station answers meanwhile, as if nothing waited.
    EXPECT_EQ(station->get("/api/participant/count").json()["TotalCount"], 5);
    EXPECT_EQ(station->get("/api/distribute/deskStatus").json()["Result"], true);
    EXPECT_EQ(station->get("/api/eventFile/name").json()["Result"], true);
    // Reads paced as a busy finish line sends them: ten each 10 ms.
    for (int i = 0; i < kReads; ++i, ++sent) {
      char read[64];
      std::snprintf(read, sizeof read, "M7@epc@%d@2024-05-01_08:30:00.250,E28%09d;", sent, sent);
      device.sendTo(local, read);
      if (i % 10 == 9) std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_TRUE(eventually([&] { return countRows(file, "chip_data") == sent; }))
        << countRows(file, "chip_data") << " of " << sent;
    EXPECT_TRUE(stillWaiting(waiting));

    c.letGo();
    auto answer = waiting.get();
    EXPECT_EQ(answer.json()[c.key], c.value) << answer.body;
  }
  EXPECT_EQ(printer.printed().size(), 4u);
}

// Another request opens another event file while a request waits on a
// peer: the waiting request answers clearly, and writes into neither file.
TEST_F(PeerWaits, AnEventFileSwitchedDuringTheWaitIsNeverWrittenByIt) {
  const std::string switched = "the event file was closed or switched while the host was asked";
  struct Case {
    std::string name;
    std::string target;
    PeerScript* peer;  // the peer held, or none for the printer
    std::string heldPath;
    int status;
    std::string key, value;  // what the answer says
  } cases[] = {
      {"a forwarded lookup", "/api/participant/crud?Field=BIB&Value=R1", host.get(),
       "/api/distribute/extensionQuery", 200, "Err", switched},
      {"a participant pull", "/api/participant/host", host.get(), "/api/participant/getAll", 500,
       "error", switched},
      {"a settings pull", "/api/distribute/extensionSetting", host.get(), "/api/settings/all", 500,
       "error", switched},
      {"the platform import", "/api/participant/rovaly", onPlatform.get(),
       "/api/bibs/runner-info/77/spring-run", 500, "error",
       "the event file was closed or switched while the list was fetched"},
      {"a print waiting on the waiver check", "/api/distribute/print?Bib=R2", onPlatform.get(),
       "/api/send-bibs", 200, "Outcome", "noEventFile"},
      {"a print waiting on the host's claim", "/api/distribute/print?Bib=R2", host.get(),
       "/api/distribute/claim", 200, "Outcome", "noEventFile"},
      // Its kit went out: recorded in the file it was handed out in.
      {"a print waiting on the printer", "/api/distribute/print?Bib=R2", nullptr, "", 200,
       "Outcome", "printed"},
      // Nothing to write: the platform's answer as it came.
      {"a score lookup", "/api/scoreDisplay/queryScore?Epc=E1", onPlatform.get(),
       "/api/clockscore/77", 200, "Result", "true"},
  };
  host->answer("/api/participant/getAll",
               R"({"Participants":[{"Bib":"H1"},{"Bib":"H2"}],"Result":true})");
  host->answer("/api/settings/all",
               R"({"Result":true,"Setting":[{"Name":"From the host","Category":"Shared"}]})");
  host->answer("/api/fileResource/all", R"({"FileResource":[],"Result":true})");
  onPlatform->answer("/api/bibs/runner-info/77/spring-run",
                     R"({"runner":[{"bib":"P1","item":{"title":"Full"}}]})");
  onPlatform->answer("/api/clockscore/77",
                     R"({"code":"ok","score":{"bib":"R1","name":"A","net_score":"3:00:00",)"
                     R"("total_score":"3:00:05"}})");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const auto first =
        openEvent("First" + std::to_string(n), eventSettings(true, false, false, kHostIp), 3);
    const std::string secondName = "Second" + std::to_string(n);
    const auto second = station->folder() / (secondName + ".zdb");
    const int releases = host->asked("/api/distribute/release");
    const size_t printed = printer.printed().size();
    const std::string& path = c.heldPath;
    if (c.peer)
      c.peer->hold(path);
    else
      printer.mode("wait");
    const int before = c.peer ? c.peer->asked(path) : 0;
    auto waiting = ask(*station, c.target);
    ASSERT_TRUE(eventually([&] {
      return c.peer ? c.peer->asked(path) > before : printer.printed().size() > printed;
    }));

    // The switch, answered while the request still waits.
    EXPECT_EQ(station
                  ->get("/api/eventFile/create?Name=" + secondName + "&Category=Event&Value=" +
                        encode(eventSettings(true, false, false, kHostIp).dump()))
                  .body,
              R"({"Result":true})");
    EXPECT_TRUE(stillWaiting(waiting));
    if (c.peer)
      c.peer->letGo();
    else
      printer.release();
    printer.mode("");

    auto answer = waiting.get();
    EXPECT_EQ(answer.status, c.status) << answer.body;
    auto said = answer.json()[c.key];
    EXPECT_EQ(said.is_string() ? said.get<std::string>() : said.dump(), c.value) << answer.body;
    // The second file is as it was made; the first as it was left, but for
    // the kit that went out.
    EXPECT_EQ(countRows(second, "participant_models"), 0);
    EXPECT_EQ(countRows(second, "distribute_data"), 0);
    EXPECT_EQ(countRows(second, "settings"), countRows(first, "settings"));
    EXPECT_EQ(countRows(first, "participant_models"), 3);
    EXPECT_EQ(countRows(first, "distribute_data"), c.value == "printed" ? 1 : 0);
    EXPECT_EQ(printer.printed().size(), printed + (c.value == "printed" ? 1 : 0));
    // A claim the host took for a print that did not happen is taken back.
    EXPECT_EQ(host->asked("/api/distribute/release"),
              releases + (c.heldPath == "/api/distribute/claim" ? 1 : 0));
  }
}

}  // namespace
}  // namespace tf::test
