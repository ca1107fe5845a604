// Pick-up desk figures, measured against the real station program in a
// temporary station folder, with a loopback HTTPS server standing in for the
// Rovaly platform and /bin/true as a ticket printer that exits at once:
//
//   fetch   GET /api/participant/rovaly of a 50,000-runner list into an
//           empty event file (goal: under 2 s);
//   local   GET /api/distribute/print for 10,000 runners in a row, waiver
//           check and notification off (goal: 99th percentile under 15 ms);
//   online  the same print with the single-runner waiver check and the
//           notification on: the time the two platform calls add.
//
// Usage: pickup_bench [RUNNERS_FETCHED PRINTS ONLINE_PRINTS]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "figures.h"
#include "process_cpu.h"
#include "race_station.h"
#include "support/peer_stub.h"
#include "support/station.h"

namespace {

using bench::bibOf;
using bench::Clock;
using bench::createEvent;
using bench::ms;
using bench::Percentiles;
using bench::percentiles;
using bench::raceSettings;
using nlohmann::json;
using tf::test::PeerStub;
using tf::test::StubReply;

// A runner list as the platform sends it: every key the station reads, with
// the mix of age groups, ID numbers and teams of a real race.
std::string runnerList(int count) {
  std::string out = R"({"code":0,"msg":"ok","runner":[)";
  out.reserve(static_cast<size_t>(count) * 330);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) out.push_back(',');
    char idCard[19];
    std::snprintf(idCard, sizeof idCard, "1101011%03d0101%04d", 960 + i % 40, i % 10000);
    auto text = [](const char* format, int n) {
      char out[48];
      std::snprintf(out, sizeof out, format, n);
      return std::string(out);
    };
    json runner = {{"name", text("Runner %d", i)},
                   {"gender", i % 2 ? "M" : "F"},
                   {"bib", bibOf(i)},
                   {"epc", text("E2000017221101%06d", 100000 + i)},
                   {"id_card", idCard},
                   {"phone", text("136%08d", 10000000 + i)},
                   {"team", i % 7 == 0 ? text("Team %d", i % 300) : std::string()},
                   {"area", text("A%d", i % 5)},
                   {"t_shirt", i % 3 ? "L" : "XL"},
                   {"window", text("%d", i % 12)},
                   {"age_group", i % 4 == 0 ? "35" : ""},
                   {"type", i % 50 == 0 ? "elite" : "mass"},
                   {"age", 20 + i % 50},
                   {"item", {{"title", i % 3 ? "marathon" : "half marathon"}, {"id", i % 3}}}};
    out.append(runner.dump());
  }
  out.append("]}");
  return out;
}

// The desk's own station is the host.
constexpr const char* kHere = "127.0.0.1";

void fetchRunners(const tf::test::Station& station, size_t expected) {
  auto fetched = station.get("/api/participant/rovaly");
  auto count = station.get("/api/participant/count").json();
  if (fetched.body != R"({"Result":true})" || count.value("TotalCount", 0u) != expected) {
    std::fprintf(stderr, "fetch failed: %s %s\n", fetched.body.c_str(), count.dump().c_str());
    std::exit(1);
  }
}

// Prints bibs 1..count in a row over one keep-alive connection; the
// latency of each print in milliseconds.
std::vector<double> printInARow(const tf::test::Station& station, int count) {
  httplib::Client client("127.0.0.1", station.apiPort());
  client.set_keep_alive(true);
  client.set_read_timeout(60, 0);
  std::vector<double> latencies;
  latencies.reserve(static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) {
    std::string path = "/api/distribute/print?Bib=" + bibOf(i);
    auto start = Clock::now();
    auto answer = client.Get(path);
    latencies.push_back(ms(Clock::now() - start));
    if (!answer || answer->body.find(R"("Outcome":"printed")") == std::string::npos) {
      std::fprintf(stderr, "print of %s failed: %s\n", bibOf(i).c_str(),
                   answer ? answer->body.c_str() : "no answer");
      std::exit(1);
    }
  }
  return latencies;
}

void report(const char* name, int count, const Percentiles& p) {
  std::printf(
      "%-7s %6d prints  p50 %6.2f ms  p90 %6.2f ms  p99 %6.2f ms  max %7.2f ms  mean %6.2f ms\n",
      name, count, p.p50, p.p90, p.p99, p.max, p.mean);
}

}  // namespace

int main(int argc, char** argv) {
  const int fetched = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int prints = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int onlinePrints = argc > 3 ? std::atoi(argv[3]) : 1000;

  PeerStub platform(PeerStub::Scheme::kHttps);
  const std::string bigList = runnerList(fetched);
  const std::string deskList = runnerList(prints);
  platform.on("/api/bibs/runner-info/", [&](const tf::test::SeenRequest& r) {
    return StubReply{.status = 200,
                     .body = r.path.find("/fetch/") != std::string::npos ? bigList : deskList};
  });
  platform.on("/api/send-bibs", StubReply{.status = 200, .body = R"({"runner":{"signed":"1"}})"});
  platform.on("/api/sent-bibs", StubReply{.status = 200, .body = R"({"msg":"ok"})"});

  tf::test::StationOptions options;
  options.env = {{"TESSAFORM_ROVALY_BASE_URL", platform.baseUrl()},
                 {"TESSAFORM_ROVALY_NOTIFY_URL", platform.baseUrl()},
                 {"TESSAFORM_ROVALY_CA_FILE", platform.caFile()},
                 {"TESSAFORM_PRINTER_PROGRAM", "/bin/true"}};
  tf::test::Station station(options);

  std::printf("runner list: %d runners, %.1f MB\n", fetched, bigList.size() / 1e6);
  std::vector<double> fetchTimes;
  for (int round = 1; round <= 3; ++round) {
    createEvent(station, "fetch" + std::to_string(round), raceSettings(kHere, "fetch", false));
    auto start = Clock::now();
    double cpu = 1000 * processCpuSeconds(station.pid());
    fetchRunners(station, static_cast<size_t>(fetched));
    fetchTimes.push_back(ms(Clock::now() - start));
    std::printf("fetch   %d runners into an empty event file: %.0f ms (station CPU %.0f ms)\n",
                fetched, fetchTimes.back(), 1000 * processCpuSeconds(station.pid()) - cpu);
  }
  std::sort(fetchTimes.begin(), fetchTimes.end());
  std::printf("fetch   median of 3: %.0f ms (goal under 2000 ms)\n", fetchTimes[1]);

  createEvent(station, "desk", raceSettings(kHere, "desk", false));
  fetchRunners(station, static_cast<size_t>(prints));
  double cpu = 1000 * processCpuSeconds(station.pid());
  auto local = percentiles(printInARow(station, prints));
  report("local", prints, local);
  std::printf("local   station CPU per print: %.2f ms (the printer program's own not counted)\n",
              (1000 * processCpuSeconds(station.pid()) - cpu) / prints);
  std::printf("local   goal: p99 under 15 ms\n");

  auto put =
      station.send("PUT", "/api/settings/crud",
                   json{{"ID", 1}, {"Value", raceSettings(kHere, "desk", true).dump()}}.dump());
  if (put.json().value("Result", false) != true) {
    std::fprintf(stderr, "cannot switch the platform checks on: %s\n", put.body.c_str());
    return 1;
  }
  platform.clearSeen();
  auto online = percentiles(printInARow(station, onlinePrints));
  report("online", onlinePrints, online);
  std::printf(
      "online  platform calls made: %zu; added by the two calls: p50 %+.2f ms, p99 %+.2f ms\n",
      platform.seen().size(), online.p50 - local.p50, online.p99 - local.p99);
  return 0;
}
