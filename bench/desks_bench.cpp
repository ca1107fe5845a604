// Ten pick-up desks against one host, measured with real station processes
// on loopback: a host station holding the race's runners (on 127.0.0.2, as
// the extensions see it) and ten extension stations, each scanning one
// runner a second from a shared queue, one in ten of them a runner another
// desk scanned a moment before (a runner at two desks). Platform checks off.
//
// Figures: Enter-to-answer latency of the desks (p50, p99; goal p99 under
// 20 ms), how the scans ended, double hand-outs on the host at the end (goal
// 0), and the host's requests that took over 100 ms by its own request log
// (goal 0). Run once with a printer that ends at once and once with one
// that takes 2 s.
//
// Usage: desks_bench [SECONDS DESKS RUNNERS]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "race_station.h"
#include "support/station.h"
#include "support/test_printer.h"

namespace {

using bench::bibOf;
using bench::check;
using bench::Clock;
using bench::ms;
using nlohmann::json;

constexpr const char* kHostIp = "127.0.0.2";

// The host's requests that took longer than `limitMs`, from its request log
// ("| 200 |     1.234ms |").
int slowHostRequests(const std::filesystem::path& log, double limitMs) {
  std::ifstream in(log);
  int slow = 0;
  for (std::string line; std::getline(in, line);) {
    auto bar = line.find('|', line.find('|') + 1);
    if (bar == std::string::npos) continue;
    double value = std::atof(line.c_str() + bar + 1);
    std::string rest = line.substr(bar + 1, 20);
    double millis = rest.find("µs") != std::string::npos   ? value / 1000
                    : rest.find("ms") != std::string::npos ? value
                                                           : value * 1000;
    if (millis > limitMs) ++slow;
  }
  return slow;
}

struct Run {
  std::vector<double> latencies;
  std::map<std::string, int> outcomes;
};

Run scan(int seconds, int desks, int runners, const std::string& printerMode) {
  tf::test::TestPrinter printer;
  printer.mode(printerMode);
  tf::test::StationOptions hostOptions;
  hostOptions.args = {std::to_string(tf::test::freeTcpPort()),
                      std::to_string(tf::test::freeTcpPort())};
  auto host = bench::loadedHost(runners, hostOptions);
  const int hostPort = std::stoi(hostOptions.args[1]);

  std::vector<std::unique_ptr<tf::test::Station>> stations;
  for (int d = 0; d < desks; ++d) {
    tf::test::StationOptions options;
    options.env = printer.env();
    options.env.push_back({"TESSAFORM_HOST_API_PORT", std::to_string(hostPort)});
    options.env.push_back({"TESSAFORM_STATION_NAME", "desk-" + std::to_string(d + 1)});
    auto& desk = stations.emplace_back(std::make_unique<tf::test::Station>(options));
    bench::createEvent(*desk, "Marathon", bench::raceSettings(kHostIp));
    auto pulled = desk->get("/api/participant/host");
    check(pulled.body == R"({"Result":true})", "runners on a desk", pulled.body);
  }
  // The host's log from here on.
  const auto log = host->folder() / "logs" / "output.log";
  std::filesystem::resize_file(log, 0);

  std::atomic<int> next{1};
  std::mutex lock;
  Run run;
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int d = 0; d < desks; ++d)
    threads.emplace_back([&, d] {
      httplib::Client client("127.0.0.1", stations[d]->apiPort());
      client.set_keep_alive(true);
      client.set_read_timeout(60, 0);
      for (int s = 0; s < seconds; ++s) {
        // Staggered so that the desks do not all press Enter in the same
        // millisecond.
        std::this_thread::sleep_until(start + std::chrono::seconds(s) +
                                      std::chrono::milliseconds(d * 1000 / desks));
        int n = next.fetch_add(1);
        // One scan in ten is of a runner another desk has just scanned.
        if (n % 10 == 0 && n > desks) n -= desks / 2;
        auto begin = Clock::now();
        auto answer = client.Get("/api/distribute/print?Bib=" + bibOf((n - 1) % runners + 1));
        double took = ms(Clock::now() - begin);
        auto body = answer ? json::parse(answer->body, nullptr, false) : json();
        std::string outcome = body.is_object() ? body.value("Outcome", "?") : "no answer";
        std::lock_guard guard(lock);
        run.latencies.push_back(took);
        ++run.outcomes[outcome];
      }
    });
  for (auto& t : threads) t.join();

  auto doubles = host->get("/api/distribute/doubles").json();
  std::printf("printer %-10s %d desks, %d s: ",
              printerMode.empty() ? "at once" : printerMode.c_str(), desks, seconds);
  auto p = bench::percentiles(run.latencies);
  std::printf("%zu scans  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", p.count, p.p50, p.p99, p.max);
  for (const auto& [outcome, count] : run.outcomes)
    std::printf("  %-22s %d\n", outcome.c_str(), count);
  std::printf("  double hand-outs on the host: %zu\n",
              doubles["Doubles"].is_array() ? doubles["Doubles"].size() : size_t{999});
  std::printf("  host requests over 100 ms: %d\n", slowHostRequests(log, 100));
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  const int desks = argc > 2 ? std::atoi(argv[2]) : 10;
  const int runners = argc > 3 ? std::atoi(argv[3]) : 20000;
  scan(seconds, desks, runners, "");
  scan(seconds, desks, runners, "slow 2000");
  return 0;
}
