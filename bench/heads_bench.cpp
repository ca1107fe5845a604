// What hostile peers on the race-site network cost a real station program,
// all from clients on other loopback addresses standing in for LAN hosts:
//
//   slow     1,000 connections from one host, each sending a request line
//            and then a header line every 2 s (reopened when the station
//            closes one), or connected and silent: the median, 99th
//            percentile and longest time of fresh requests from this PC and
//            from another host, each on a new connection (goal: under
//            100 ms), and the station's peak memory meanwhile;
//   heads    1 and 4 connections sending header lines without end, one
//            header line without end, a chunk-size line without end, and
//            empty form parts to /api/distribute/merge: the time until the
//            station answers and closes, and its peak memory above idle
//            (today's figure before these limits: 1.6-2.0 GB for one, 3.3 GB
//            for four within 30 s);
//   answers  an extension's participant pull and settings pull from a host
//            that answers headers without end, a chunk-size line without
//            end and chunks without end: the time until the pull fails, the
//            extension's peak memory above its level before, and the longest
//            wait of a probe request meanwhile (the longest hold of the
//            request lock);
//   log      requests with 2 KB paths as fast as 8 connections send them for
//            20 s: lines per second and what the request log's files hold
//            at the end (goal: at most 10 files of 10 MB).
//
// Usage: heads_bench [slow|heads|answers|log]...   (all when none is named)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "race_station.h"
#include "raw_socket.h"
#include "support/peers.h"
#include "support/station.h"

namespace {

using bench::Clock;
using bench::connectFrom;
using bench::freshRequests;
using bench::HeldConnections;
using bench::ms;
using bench::sendAll;
using tf::test::Station;

// Forgets the process's peak resident size, so that the next reading of
// VmHWM is the peak from now on.
void resetPeak(long pid) {
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

double peakAboveMb(long pid, long beforeKb) {
  return static_cast<double>(bench::statusKb(pid, "VmHWM:") - beforeKb) / 1024.0;
}

void slowConnections() {
  std::printf("\n== 1,000 slow or idle connections from %s; 200 fresh requests from each prober\n",
              tf::test::kLanHost);
  std::printf("%-6s %-12s %10s %10s %10s   %s\n", "held", "probes from", "median ms", "p99 ms",
              "max ms", "station");
  for (bool slow : {true, false}) {
    Station station;
    const long pid = station.pid();
    const long idle = bench::statusKb(pid, "VmRSS:");
    resetPeak(pid);
    HeldConnections held(tf::test::kLanHost, station.apiPort(), "/api", 1000, slow);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // let them settle in
    // This PC is answered; another host, not paired, is refused at once.
    for (auto [from, status] : {std::pair{"127.0.0.1", 200}, std::pair{"127.0.0.3", 401}}) {
      auto p =
          bench::percentiles(freshRequests(from, station.apiPort(), "/api?addNum=0", 200, status));
      std::printf("%-6s %-12s %10.2f %10.2f %10.2f   peak +%.0f MB, %ld reopened so far\n",
                  slow ? "slow" : "idle", from, p.p50, p.p99, p.max, peakAboveMb(pid, idle),
                  held.reopened());
    }
  }
}

struct Flood {
  const char* name;
  std::string head;
  std::string filler;
};

// Sends `head` and then `filler` again and again on `connections`
// connections from a LAN host until the station closes each (at most 30 s
// or 4 GB each); the longest time until a close, and the first answer's
// status line.
std::pair<double, std::string> flood(int port, const Flood& f, int connections) {
  std::vector<std::thread> senders;
  std::vector<double> took(connections);
  std::vector<std::string> answers(connections);
  for (int c = 0; c < connections; ++c)
    senders.emplace_back([&, c] {
      auto start = Clock::now();
      int fd = connectFrom(tf::test::kLanHost, port);
      if (fd < 0) return;
      bool open = sendAll(fd, f.head.data(), f.head.size());
      for (size_t sent = 0;
           open && sent < (size_t{4} << 30) && Clock::now() - start < std::chrono::seconds(30);
           sent += f.filler.size())
        open = sendAll(fd, f.filler.data(), f.filler.size());
      ::shutdown(fd, SHUT_WR);
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answers[c].append(buffer, n);
      ::close(fd);
      took[c] = ms(Clock::now() - start);
    });
  for (auto& t : senders) t.join();
  std::string status = answers[0].substr(0, answers[0].find("\r\n"));
  return {*std::max_element(took.begin(), took.end()), status.empty() ? "(closed)" : status};
}

void heads() {
  std::printf("\n== request heads and bodies without end, from %s\n", tf::test::kLanHost);
  std::printf("%-34s %5s %10s %12s   %s\n", "flood", "conns", "time ms", "peak MB", "answer");
  const std::string merge =
      "POST /api/distribute/merge HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\n";
  std::string parts;
  for (int i = 0; i < 4096; ++i) parts += "--B\r\n\r\n\r\n";
  const std::vector<Flood> floods = {
      {"header lines without end", merge, "X-Line: 1\r\n"},
      {"a header line without end", merge + "X-Long: ", std::string(64 << 10, 'a')},
      {"a chunk-size line without end", merge + "Transfer-Encoding: chunked\r\n\r\n1",
       std::string(64 << 10, ' ')},
      {"empty form parts to the merge",
       "POST /api/distribute/merge HTTP/1.1\r\nHost: 127.0.0.1\r\n"
       "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: 60000000\r\n\r\n",
       parts},
  };
  Station station;
  bench::createEvent(station, "Marathon", bench::raceSettings("127.0.0.1"));
  const long pid = station.pid();
  for (const auto& f : floods)
    for (int connections : {1, 4}) {
      const long before = bench::statusKb(pid, "VmRSS:");
      resetPeak(pid);
      auto [took, answer] = flood(station.apiPort(), f, connections);
      std::printf("%-34s %5d %10.0f %+12.1f   %s\n", f.name, connections, took,
                  peakAboveMb(pid, before), answer.c_str());
    }
}

struct HostFlood {
  const char* name;
  const char* route;
  std::string start;
  std::string filler;
};

void answers() {
  std::printf("\n== an extension's pulls from a host answering without end\n");
  std::printf("%-34s %10s %12s %14s   %s\n", "host answer", "time ms", "peak MB", "lock max ms",
              "outcome");
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const std::vector<HostFlood> floods = {
      {"headers without end", "/api/participant/host", ok, "X-Line: 1\r\n"},
      {"a chunk-size line without end", "/api/participant/host", chunked + "1",
       std::string(4096, ' ')},
      {"chunks without end (participants)", "/api/participant/host", chunked,
       "1000\r\n" + std::string(4096, ' ') + "\r\n"},
      {"chunks without end (settings)", "/api/distribute/extensionSetting", chunked,
       "1000\r\n" + std::string(4096, ' ') + "\r\n"},
  };
  for (const auto& f : floods) {
    tf::test::FloodingPeer host(f.start, f.filler, "127.0.0.2", size_t{1} << 30);
    tf::test::StationOptions options;
    options.env = {{"TESSAFORM_HOST_API_PORT", std::to_string(host.port())},
                   {"TESSAFORM_REQUEST_TIMEOUT_MS", "120000"},
                   {"TESSAFORM_CALL_TIMEOUT_MS", "120000"}};
    Station extension(options);
    bench::createEvent(extension, "Marathon", bench::raceSettings("127.0.0.2"));
    const long pid = extension.pid();
    const long before = bench::statusKb(pid, "VmRSS:");
    resetPeak(pid);
    bench::LockProbe probe(extension.apiPort());
    auto start = Clock::now();
    auto got = extension.get(f.route);
    double took = ms(Clock::now() - start);
    auto waits = bench::percentiles(probe.stop());
    std::printf("%-34s %10.0f %+12.1f %14.1f   %d %.90s\n", f.name, took, peakAboveMb(pid, before),
                waits.max, got.status, got.body.c_str());
  }
}

// The bytes in the station's logs folder, and how many files hold them.
std::pair<uint64_t, size_t> logFiles(const std::filesystem::path& folder) {
  uint64_t bytes = 0;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    bytes += entry.file_size();
    ++files;
  }
  return {bytes, files};
}

void log() {
  std::printf("\n== requests with 2 KB paths from 8 connections of %s for 20 s\n",
              tf::test::kLanHost);
  Station station;
  std::atomic<long> sent = 0;
  std::atomic<bool> stop = false;
  const std::string request =
      "GET /api/" + std::string(2000, 'p') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&] {
      int fd = connectFrom(tf::test::kLanHost, station.apiPort());
      char buffer[4096];
      while (!stop && fd >= 0) {
        if (!sendAll(fd, request.data(), request.size())) break;
        // One answer (403: the route is not for the LAN) before the next.
        std::string answer;
        for (ssize_t n; answer.find("}") == std::string::npos &&
                        (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
          answer.append(buffer, n);
        ++sent;
      }
      if (fd >= 0) ::close(fd);
    });
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(20));
  stop = true;
  for (auto& t : clients) t.join();
  double seconds = ms(Clock::now() - start) / 1000;
  auto [bytes, files] = logFiles(station.folder() / "logs");
  std::ifstream current(station.folder() / "logs" / "output.log", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(current)), std::istreambuf_iterator<char>());
  const auto lines = std::max<long>(1, std::count(text.begin(), text.end(), '\n'));
  std::printf(
      "%.0f requests/s (%.1f MB/s of log); the log's files: %zu holding %.1f MB; %.0f bytes a "
      "line\n",
      static_cast<double>(sent) / seconds,
      static_cast<double>(sent) * static_cast<double>(text.size()) / static_cast<double>(lines) /
          seconds / 1e6,
      files, static_cast<double>(bytes) / 1e6,
      static_cast<double>(text.size()) / static_cast<double>(lines));
}

}  // namespace

int main(int argc, char** argv) {
  std::set<std::string> wanted(argv + 1, argv + argc);
  auto run = [&](const char* name) { return wanted.empty() || wanted.count(name); };
  if (run("slow")) slowConnections();
  if (run("heads")) heads();
  if (run("answers")) answers();
  if (run("log")) log();
  return 0;
}
