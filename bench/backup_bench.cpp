// Backups at a big race, against the real station program: a host station
// holding RUNNERS participants (100,000) whose backup keeper copies the event
// file every BACKUP_MS while it changes.
//
//   copies   how long one copy takes (the time its partial file exists in
//            the backup folder) and how large it is;
//   latency  API calls that hold the request lock MU, back to back for
//            SECONDS over one keep-alive connection: a participant lookup
//            by bib, a change of one participant (which keeps the file
//            changing), and GET /api. Each call counts as "during a copy"
//            when a partial copy existed as it began or ended. A copy that
//            held MU would show in the during-copy figures as waits as long
//            as the copy; the goal is that it adds no more than a few ms;
//   close    GET /api/eventFile/close, which hands the last copy to the
//            keeper, and the time until that copy is whole.
//
// Usage: backup_bench [RUNNERS SECONDS BACKUP_MS]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "process_cpu.h"
#include "race_station.h"
#include "support/station.h"

namespace {

namespace fs = std::filesystem;
using bench::bibOf;
using bench::check;
using bench::Clock;
using bench::ms;
using bench::percentiles;
using tf::test::filesIn;

// Watches the backup folder every millisecond: whether a copy is being
// written, and how long each one took.
class CopyWatch {
 public:
  explicit CopyWatch(fs::path folder) : folder_(std::move(folder)) {
    thread_ = std::thread([this] { run(); });
  }
  ~CopyWatch() {
    stop_ = true;
    thread_.join();
  }
  bool copying() const { return copying_; }
  std::vector<double> durations() const {
    std::lock_guard lock(mutex_);
    return durations_;
  }

 private:
  void run() {
    Clock::time_point began;
    while (!stop_) {
      bool partial = false;
      std::error_code ec;
      for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".part") partial = true;
      if (partial && !copying_) began = Clock::now();
      if (!partial && copying_) {
        std::lock_guard lock(mutex_);
        durations_.push_back(ms(Clock::now() - began));
      }
      copying_ = partial;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  fs::path folder_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> copying_{false};
  mutable std::mutex mutex_;
  std::vector<double> durations_;
  std::thread thread_;
};

struct Samples {
  std::vector<double> during, between;
};

void report(const char* call, const Samples& s) {
  auto d = percentiles(s.during), b = percentiles(s.between);
  std::printf(
      "latency   %-8s between copies: %6zu calls p50 %6.2f p99 %6.2f max %7.2f ms | during a "
      "copy: %6zu calls p50 %6.2f p99 %6.2f max %7.2f ms\n",
      call, b.count, b.p50, b.p99, b.max, d.count, d.p50, d.p99, d.max);
}

std::set<std::string> copiesIn(const fs::path& folder) {
  return filesIn(folder, ".zdb");
}

bool hasNewCopy(const fs::path& folder, const std::set<std::string>& before) {
  for (const auto& name : copiesIn(folder))
    if (!before.contains(name)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int runners = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  const int backupMs = argc > 3 ? std::atoi(argv[3]) : 2000;

  tf::test::StationOptions options;
  options.config = "backup_interval_ms = " + std::to_string(backupMs) + "\nbackup_keep = 3\n";
  auto host = bench::loadedHost(runners, options);
  const fs::path folder = host->folder() / "backups";
  fs::create_directories(folder);
  std::printf("event file: %d participants; a copy every %d ms while it changes\n", runners,
              backupMs);

  Samples lookup, change, ping;
  {
    CopyWatch watch(folder);
    httplib::Client client("127.0.0.1", host->apiPort());
    client.set_keep_alive(true);
    client.set_read_timeout(60, 0);
    auto timed = [&](Samples& into, auto&& call) {
      bool before = watch.copying();
      auto start = Clock::now();
      auto answer = call();
      double took = ms(Clock::now() - start);
      check(answer && answer->status == 200 &&
                answer->body.find(R"("Result":false)") == std::string::npos,
            "an API call", answer ? answer->body : "no answer");
      (before || watch.copying() ? into.during : into.between).push_back(took);
    };
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 1; Clock::now() < end; ++i) {
      const int id = 1 + (i * 7919) % runners;
      timed(lookup,
            [&] { return client.Get("/api/participant/crud?Field=bib&Value=" + bibOf(id)); });
      timed(change, [&] {
        return client.Put(
            "/api/participant/crud",
            nlohmann::json{{"ID", id}, {"Name", "Changed " + std::to_string(i)}}.dump(),
            "application/json");
      });
      timed(ping, [&] { return client.Get("/api?addNum=0"); });
    }
    auto copies = percentiles(watch.durations());
    auto names = copiesIn(folder);
    double copyMb =
        names.empty() ? 0 : static_cast<double>(fs::file_size(folder / *names.rbegin())) / 1e6;
    std::printf(
        "copies    %zu in %d s, %.1f MB each: p50 %.0f ms, max %.0f ms (outside the request "
        "lock)\n",
        copies.count, seconds, copyMb, copies.p50, copies.max);
  }
  report("lookup", lookup);
  report("change", change);
  report("GET /api", ping);

  const auto before = copiesIn(folder);
  auto start = Clock::now();
  auto closed = host->get("/api/eventFile/close");
  double closeMs = ms(Clock::now() - start);
  check(closed.body == R"({"Result":true})", "closing", closed.body);
  while (!hasNewCopy(folder, before) && Clock::now() - start < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::printf("close     answered in %.2f ms; its copy whole after %.0f ms\n", closeMs,
              ms(Clock::now() - start));
  return 0;
}
