// Ten pick-up desks against one host, measured with real station processes
// on loopback: a host station holding the race's runners (on 127.0.0.2, as
// the extensions see it) and ten extension stations, each scanning one
// runner a second from a shared queue, one in ten of them a runner another
// desk scanned a moment before (a runner at two desks). Each scan is sent at
// its second whether the one before has been answered or not, so with a
// printer slower than a second a desk has several prints under way at once,
// as a station with several desk screens would. Meanwhile each desk's screen
// asks for its latest pick-ups every half second. Platform checks off.
//
// Figures: Enter-to-answer latency of the desks (p50, p99; goal p99 under
// 20 ms with a printer that ends at once), how the scans ended, the latency
// of the desk screens' list while tickets print, double hand-outs on the
// host at the end (goal 0), and the host's requests that took over 100 ms by
// its own request log (goal 0). Run once with a printer that ends at once
// and once with one that takes 2 s.
//
// Usage: desks_bench [SECONDS DESKS RUNNERS]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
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
  std::vector<double> screen;  // the desk screens' list of latest pick-ups
  std::map<std::string, int> outcomes;
};

// One scan: Enter to answer, and how it ended.
std::pair<double, std::string> scanOnce(int apiPort, const std::string& bib) {
  httplib::Client client("127.0.0.1", apiPort);
  client.set_read_timeout(60, 0);
  auto begin = Clock::now();
  auto answer = client.Get("/api/distribute/print?Bib=" + bib);
  double took = ms(Clock::now() - begin);
  auto body = answer ? json::parse(answer->body, nullptr, false) : json();
  return {took, body.is_object() ? body.value("Outcome", "?") : "no answer"};
}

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
  std::atomic<bool> scanning{true};
  std::mutex lock;
  Run run;
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int d = 0; d < desks; ++d) {
    threads.emplace_back([&, d] {
      std::deque<std::future<std::pair<double, std::string>>> inFlight;
      auto take = [&](bool all) {
        while (!inFlight.empty() && (all || inFlight.front().wait_for(std::chrono::seconds(0)) ==
                                                std::future_status::ready)) {
          auto [took, outcome] = inFlight.front().get();
          inFlight.pop_front();
          std::lock_guard guard(lock);
          run.latencies.push_back(took);
          ++run.outcomes[outcome];
        }
      };
      for (int s = 0; s < seconds; ++s) {
        // Staggered so that the desks do not all press Enter in the same
        // millisecond.
        std::this_thread::sleep_until(start + std::chrono::seconds(s) +
                                      std::chrono::milliseconds(d * 1000 / desks));
        int n = next.fetch_add(1);
        // One scan in ten is of a runner another desk has just scanned.
        if (n % 10 == 0 && n > desks) n -= desks / 2;
        inFlight.push_back(std::async(std::launch::async, scanOnce, stations[d]->apiPort(),
                                      bibOf((n - 1) % runners + 1)));
        take(false);
      }
      take(true);
    });
    // The desk's screen: its latest pick-ups, twice a second.
    threads.emplace_back([&, d] {
      httplib::Client client("127.0.0.1", stations[d]->apiPort());
      client.set_keep_alive(true);
      client.set_read_timeout(60, 0);
      std::vector<double> mine;
      for (auto at = start; scanning; at += std::chrono::milliseconds(500)) {
        std::this_thread::sleep_until(at);
        auto begin = Clock::now();
        auto answer = client.Get("/api/distribute/latest?Num=20");
        if (answer && answer->status == 200) mine.push_back(ms(Clock::now() - begin));
      }
      std::lock_guard guard(lock);
      run.screen.insert(run.screen.end(), mine.begin(), mine.end());
    });
  }
  for (size_t t = 0; t < threads.size(); t += 2) threads[t].join();
  const double wall = ms(Clock::now() - start) / 1000;
  scanning = false;
  for (size_t t = 1; t < threads.size(); t += 2) threads[t].join();

  auto doubles = host->get("/api/distribute/doubles").json();
  std::printf("printer %-10s %d desks, %d s: ",
              printerMode.empty() ? "at once" : printerMode.c_str(), desks, seconds);
  auto p = bench::percentiles(run.latencies);
  std::printf("%zu scans in %.0f s  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", p.count, wall, p.p50,
              p.p99, p.max);
  for (const auto& [outcome, count] : run.outcomes)
    std::printf("  %-22s %d\n", outcome.c_str(), count);
  auto screen = bench::percentiles(run.screen);
  std::printf("  desk screens' latest pick-ups: %zu asked  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n",
              screen.count, screen.p50, screen.p99, screen.max);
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
