// What the benchmarks that drive real station programs share: stopping on a
// failed step, an event's settings and its creation, a host station loaded
// with a race's participants, and latency percentiles.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "support/peer_stub.h"
#include "support/station.h"

namespace bench {

// The event settings of a race whose host station is at `ip`; `online`
// turns the waiver check and the platform's notification on.
inline nlohmann::json raceSettings(const std::string& ip, const std::string& timingId = "bench",
                                   bool online = false) {
  return {{"IP", ip},          {"Signed", online},     {"Sendbib", online},
          {"TeamSend", false}, {"TimingID", timingId}, {"TimingSlug", "bench-run"}};
}

inline void createEvent(const tf::test::Station& station, const std::string& name,
                        const nlohmann::json& settings) {
  auto created = station.get("/api/eventFile/create?Name=" + name +
                             "&Category=Event&Value=" + tf::test::encode(settings.dump()));
  check(created.body == R"({"Result":true})", "creating the event file", created.body);
}

// A participant list as a host station answers it, with the fields a race
// fills.
inline std::string participantList(int count) {
  std::string out = R"({"Participants":[)";
  out.reserve(static_cast<size_t>(count) * 700);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) out.push_back(',');
    out.append(nlohmann::json{{"ID", i},
                              {"CreatedAt", "2026-05-01T08:00:00.123456+08:00"},
                              {"UpdatedAt", "2026-05-01T08:00:00.123456+08:00"},
                              {"Bib", bibOf(i)},
                              {"Name", "Runner " + std::to_string(i)},
                              {"Gender", i % 2 ? "M" : "F"},
                              {"Contest", i % 3 ? "Marathon" : "Half marathon"},
                              {"ChipCode", "E20000172211" + std::to_string(1000000 + i)},
                              {"IdType", "ID"},
                              {"IdCode", "110101199001" + std::to_string(100000 + i)},
                              {"MobilePhone", "136" + std::to_string(10000000 + i)},
                              {"Nation", "CN"},
                              {"City", "Beijing"},
                              {"Team", i % 7 ? "" : "Team " + std::to_string(i % 300)},
                              {"ClothingSizes", i % 3 ? "L" : "XL"},
                              {"Age", 20 + i % 50}}
                   .dump());
  }
  out.append(R"(],"Result":true})");
  return out;
}

// A host station holding `runners` participants, in an event file named
// "Marathon": it copies them once from a stand-in on 127.0.0.3 (its host API
// port names the stand-in's), then becomes the host. `options` may add
// configuration; the host API port and a long call limit are set here.
inline std::unique_ptr<tf::test::Station> loadedHost(int runners,
                                                     tf::test::StationOptions options = {}) {
  tf::test::PeerStub source(tf::test::PeerStub::Scheme::kHttp, "127.0.0.3");
  source.on("/api/participant/getAll",
            tf::test::StubReply{.status = 200, .body = participantList(runners)});
  options.env.push_back({"TESSAFORM_HOST_API_PORT", std::to_string(source.port())});
  options.env.push_back({"TESSAFORM_REQUEST_TIMEOUT_MS", "120000"});
  auto host = std::make_unique<tf::test::Station>(options);
  createEvent(*host, "Marathon", raceSettings("127.0.0.3"));
  auto loaded = host->get("/api/participant/host");
  check(loaded.body == R"({"Result":true})", "loading the host", loaded.body);
  auto put =
      host->send("PUT", "/api/settings/crud",
                 nlohmann::json{{"ID", 1}, {"Value", raceSettings("127.0.0.1").dump()}}.dump());
  check(put.json().value("Result", false), "making it the host", put.body);
  return host;
}

struct Percentiles {
  double p50 = 0, p90 = 0, p99 = 0, max = 0, mean = 0;
  size_t count = 0;
};

inline Percentiles percentiles(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  auto at = [&](double p) {
    size_t i = static_cast<size_t>(p * static_cast<double>(values.size()));
    return values[std::min(values.size() - 1, i > 0 ? i - 1 : 0)];
  };
  double sum = 0;
  for (double v : values) sum += v;
  return {at(0.50),     at(0.90), at(0.99), values.back(), sum / static_cast<double>(values.size()),
          values.size()};
}

// A value in kB of /proc/PID/status ("VmRSS:", "VmHWM:"); -1 when absent.
inline long statusKb(long pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return -1;
}

// GET /api again and again on one connection of its own until stopped.
// Every request but OPTIONS takes the request lock, so the longest wait is
// the longest stretch the lock was held meanwhile, plus one request.
class LockProbe {
 public:
  explicit LockProbe(int port) : thread_([this, port] { run(port); }) {}
  ~LockProbe() { stop(); }
  LockProbe(const LockProbe&) = delete;
  LockProbe& operator=(const LockProbe&) = delete;
  // Stops probing; every wait, in milliseconds.
  std::vector<double> stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return waits_;
  }

 private:
  void run(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_read_timeout(300, 0);
    while (!done_) {
      auto start = Clock::now();
      auto got = client.Get("/api");
      if (!got) break;
      waits_.push_back(ms(Clock::now() - start));
    }
  }
  std::atomic<bool> done_{false};
  std::vector<double> waits_;
  std::thread thread_;
};

}  // namespace bench
