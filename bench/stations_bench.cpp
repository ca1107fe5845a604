// Figures of several stations at one event, measured with real station
// processes on loopback (the host on 127.0.0.2, as an extension sees it),
// each with the extension paired (TLS with the event's key on the host's
// TLS port) and not (plain HTTP to the host's API port, as before pairing):
//
//   merge     GET /api/distribute/queryAndMerge on an extension holding
//             10,000 pick-up records, into a host that has half of them
//             (goal: under 1 s);
//   pull      GET /api/participant/host of 100,000 runners from a host
//             station (goal: under 1.5 s, extension's peak memory under
//             100 MB; paired under 10% slower than plain), with the
//             longest hold of the extension's request lock meanwhile;
//   pass-on   the time of a pick-up on an extension, which claims the
//             runner's kit on the host before its printer (a program that
//             does nothing) runs, and of a lookup the host answers: 500 of
//             each, the paired and the plain extension taking turns (goal:
//             99th percentile added by pairing under 2 ms, its connection
//             kept from call to call);
//   download  GET /api/fileResource/downloadZdb of a 100 MB event file,
//             each client a program started for the download and saving
//             the body to a new file, against cp of the same file into a
//             new file (goal: at least 0.6 of cp's speed). Three clients:
//             curl (what an operator's tools use; it needs about 0.1 s for
//             100 MB by itself), and bench/download_client, which receives
//             into a large buffer and writes the file ("recv", as a browser
//             saves one) or splices the socket into the file without a copy
//             in the program ("splice"), so that the station's side shows.
//             Beside each, the same client saving the same bytes from a
//             sender that holds them ready in memory and sends them in one
//             call: the most any server could reach with that client.
// Usage: stations_bench [RECORDS RUNNERS EVENT_MB PICKUPS]; a count of 0
// leaves its part out.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "process_cpu.h"
#include "race_station.h"
#include "ready_sender.h"
#include "support/station.h"

namespace {

using bench::bibOf;
using bench::check;
using bench::Clock;
using bench::loadedHost;
using bench::ms;
using nlohmann::json;
using tf::test::encode;
using tf::test::Station;

void createEvent(const Station& station, const std::string& ip) {
  bench::createEvent(station, "Marathon", bench::raceSettings(ip));
}

// Pick-up records as an extension sends them.
std::string pickUpList(int from, int to) {
  // The UUID depends on i alone, so two calls with overlapping ranges yield the same records,
  // which the merge figure relies on. For i = 42 it ends in 000000000042. A range with `from`
  // above `to` gives "[]".
  std::string out = "[";
  for (int i = from; i <= to; ++i) {
    if (i > from) out.push_back(',');
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "6f1c2a3e-0000-4000-8000-%012d", i);
    out.append(json{{"UUID", uuid},
                    {"Bib", bibOf(i)},
                    {"Name", "Runner " + std::to_string(i)},
                    {"CreatedAt", "2026-05-01T09:30:00.5+08:00"},
                    {"PrintTime", "2026-05-01 09:30:00"}}
                   .dump());
  }
  return out + "]";
}

tf::test::StationOptions extensionOf(const Station& host) {
  tf::test::StationOptions options;
  options.env = {{"TESSAFORM_HOST_API_PORT", std::to_string(host.apiPort())},
                 {"TESSAFORM_REQUEST_TIMEOUT_MS", "120000"},
                 // A printer that prints nothing: the pick-up's own time.
                 {"TESSAFORM_PRINTER_PROGRAM", "/bin/true"}};
  return options;
}

// An extension of the host's event, paired with it through its pairing code
// when `paired`.
std::unique_ptr<Station> extensionFor(const Station& host, bool paired) {
  auto extension = std::make_unique<Station>(extensionOf(host));
  createEvent(*extension, "127.0.0.2");
  if (paired) {
    auto code = host.get("/api/pairing").json().value("Code", "");
    auto taken = extension->send("POST", "/api/pairing/take", json{{"Code", code}}.dump());
    check(taken.json().value("Paired", false), "pairing", taken.body);
  }
  return extension;
}

const char* kindOf(bool paired) {
  return paired ? "paired" : "plain ";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double fileMegabytes(const std::filesystem::path& path) {
  return static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

// One merge of `records` pick-ups into a host that has half of them: its
// time and the host's CPU time, in milliseconds.
std::pair<double, double> mergeOnce(int records, bool paired) {
  // Both stations hold the runners (copied in one go, as at a race site).
  auto loaded = loadedHost(records);
  const Station& host = *loaded;
  auto extension = extensionFor(host, paired);
  auto pulled = extension->get("/api/participant/host");
  check(pulled.body == R"({"Result":true})", "runners on the extension", pulled.body);
  auto own = extension->send("POST", "/api/distribute/merge", pickUpList(1, records));
  check(own.body == R"({"Result":true})", "extension records", own.body);
  auto half = host.send("POST", "/api/distribute/merge", pickUpList(1, records / 2));
  check(half.body == R"({"Result":true})", "host's half", half.body);
  double cpu = processCpuSeconds(host.pid());
  auto start = Clock::now();
  auto merged = extension->get("/api/distribute/queryAndMerge");
  double took = ms(Clock::now() - start);
  check(merged.body == R"({"Result":true})", "queryAndMerge", merged.body);
  auto count = host.get("/api/distribute/getAll").json()["Data"].size();
  check(count == static_cast<size_t>(records), "merged count", std::to_string(count));
  return {took, 1000 * (processCpuSeconds(host.pid()) - cpu)};
}

void printPercentiles(const char* what, bool paired, const bench::Percentiles& p) {
  std::printf("pass-on   %-7s %s: median %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms (%zu)\n",
              what, kindOf(paired), p.p50, p.p90, p.p99, p.max, p.count);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runners = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int eventMb = argc > 3 ? std::atoi(argv[3]) : 100;
  const int pickUps = argc > 4 ? std::atoi(argv[4]) : 500;

  // merge: plain and paired taking turns, three of each.
  if (records > 0) {
    std::vector<double> times[2];
    for (int round = 1; round <= 3; ++round) {
      for (bool paired : {false, true}) {
        auto [took, hostCpu] = mergeOnce(records, paired);
        times[paired].push_back(took);
        std::printf("merge     %s %d records, host had %d: %.0f ms (host CPU %.0f ms)\n",
                    kindOf(paired), records, records / 2, took, hostCpu);
      }
    }
    std::printf(
        "merge     median of 3: plain %.0f ms, paired %.0f ms, paired/plain %.2f (goal under "
        "1000 ms)\n",
        median(times[0]), median(times[1]), median(times[1]) / median(times[0]));
  }

  // pull: plain and paired taking turns, five of each.
  if (runners > 0) {
    auto host = loadedHost(runners);
    std::vector<double> times[2];
    long peakKb[2] = {0, 0};
    for (int round = 1; round <= 5; ++round) {
      for (bool paired : {false, true}) {
        auto extension = extensionFor(*host, paired);
        bench::LockProbe probe(extension->apiPort());
        auto start = Clock::now();
        auto pulled = extension->get("/api/participant/host");
        times[paired].push_back(ms(Clock::now() - start));
        auto waits = bench::percentiles(probe.stop());
        check(pulled.body == R"({"Result":true})", "participant pull", pulled.body);
        auto count = extension->get("/api/participant/count").json().value("TotalCount", 0);
        check(count == runners, "pulled count", std::to_string(count));
        long kb = bench::statusKb(extension->pid(), "VmHWM:");
        peakKb[paired] = std::max(peakKb[paired], kb);
        std::printf(
            "pull      %s %d runners: %.0f ms, extension peak memory %.0f MB, probe max %.0f ms "
            "(the longest hold of the request lock)\n",
            kindOf(paired), runners, times[paired].back(), kb / 1024.0, waits.max);
      }
    }
    std::printf(
        "pull      median of 5: plain %.0f ms, paired %.0f ms, paired/plain %.2f (goal under "
        "1500 ms and 1.10); largest peak plain %.0f MB, paired %.0f MB (goal under 100 MB)\n",
        median(times[0]), median(times[1]), median(times[1]) / median(times[0]), peakKb[0] / 1024.0,
        peakKb[1] / 1024.0);
  }

  // pass-on: a plain and a paired extension take turns, pick-up by pick-up
  // and lookup by lookup.
  if (pickUps > 0) {
    auto host = loadedHost(2 * pickUps);
    std::unique_ptr<Station> extensions[2] = {extensionFor(*host, false),
                                              extensionFor(*host, true)};
    for (auto& extension : extensions) {
      auto pulled = extension->get("/api/participant/host");
      check(pulled.body == R"({"Result":true})", "runners on the extension", pulled.body);
    }
    std::vector<double> prints[2], lookups[2];
    for (int i = 1; i <= pickUps; ++i) {
      for (bool paired : {false, true}) {
        const std::string bib = bibOf(paired ? pickUps + i : i);
        auto start = Clock::now();
        auto printed = extensions[paired]->get("/api/distribute/print?Bib=" + bib);
        prints[paired].push_back(ms(Clock::now() - start));
        check(printed.json().value("Outcome", "") == "printed", "pick-up", printed.body);
        start = Clock::now();
        auto found = extensions[paired]->get("/api/participant/crud?Field=BIB&Value=" + bib);
        lookups[paired].push_back(ms(Clock::now() - start));
        check(found.json().value("Source", "") == "host", "lookup", found.body);
      }
    }
    auto count = host->get("/api/distribute/getAll").json()["Data"].size();
    check(count == static_cast<size_t>(2 * pickUps), "pick-ups on the host", std::to_string(count));
    bench::Percentiles p[2][2];
    for (bool paired : {false, true}) {
      p[0][paired] = bench::percentiles(prints[paired]);
      p[1][paired] = bench::percentiles(lookups[paired]);
      printPercentiles("pick-up", paired, p[0][paired]);
      printPercentiles("lookup", paired, p[1][paired]);
    }
    std::printf(
        "pass-on   added by pairing: pick-up median %+.2f ms, p99 %+.2f ms; lookup median "
        "%+.2f ms, p99 %+.2f ms (goal: p99 under 2 ms)\n",
        p[0][1].p50 - p[0][0].p50, p[0][1].p99 - p[0][0].p99, p[1][1].p50 - p[1][0].p50,
        p[1][1].p99 - p[1][0].p99);
  }

  // download
  if (eventMb > 0) {
    Station host;
    createEvent(host, "127.0.0.1");
    // Files of 10 MB kept in the event file make it the size asked for.
    std::string chunk(10'000'000, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (int i = 0; i < eventMb / 10; ++i) {
      std::ofstream(host.folder() / "chunk.bin", std::ios::binary) << chunk;
      auto stored =
          host.send("POST", "/api/fileResource/crud?Name=c" + std::to_string(i) + "&FileName=c" +
                                std::to_string(i) + "&FilePath=chunk.bin");
      check(stored.json().value("Result", false), "storing a file", stored.body);
    }
    const auto event = host.folder() / "Marathon.zdb";
    const std::string path = "/api/fileResource/downloadZdb?fileName=Marathon&returnType=file";
    // Each download is saved to a file, as a browser saves one and as cp
    // writes one, by a program started for it, as cp is. Each client prints
    // the seconds to the answer's first byte and to its end.
    const auto saved = host.folder() / "download.zdb";
    struct Client {
      const char* name;
      std::string (*command)(int port, const std::string& path, const std::string& out);
    };
    const Client clients[] = {
        {"curl",
         [](int port, const std::string& path, const std::string& out) {
           return "curl -sf -w '%{time_starttransfer} %{time_total}' -o " + out +
                  " 'http://127.0.0.1:" + std::to_string(port) + path + "'";
         }},
        {"recv",
         [](int port, const std::string& path, const std::string& out) {
           return std::string(TF_DOWNLOAD_CLIENT) + " " + std::to_string(port) + " '" + path +
                  "' " + out + " recv";
         }},
        {"splice",
         [](int port, const std::string& path, const std::string& out) {
           return std::string(TF_DOWNLOAD_CLIENT) + " " + std::to_string(port) + " '" + path +
                  "' " + out + " splice";
         }},
    };
    constexpr size_t kClients = std::size(clients);
    struct Timing {
      double ms;           // the whole program, as cp is timed
      double firstByteMs;  // from the client's start of the request
    };
    auto timed = [](const std::string& command, const char* what) {
      auto start = Clock::now();
      FILE* out = ::popen(command.c_str(), "r");
      check(out != nullptr, what, command);
      double firstByte = 0, total = 0;
      const bool read = std::fscanf(out, "%lf %lf", &firstByte, &total) == 2;
      check(::pclose(out) == 0 && read, what, command);
      return Timing{ms(Clock::now() - start), firstByte * 1000};
    };
    std::vector<double> fromStation[kClients], firstByte[kClients], fromReady[kClients],
        ratios[kClients], copy;
    std::unique_ptr<bench::ReadySender> sender;
    // Round 0 is not timed: it comes while the station still folds the
    // files just stored from its log into the event file, which the rounds
    // after it wait for, as cp needs the same bytes in the file.
    constexpr int kRounds = 11;
    // The station's peak resident size from here on (VmHWM, reset).
    std::ofstream("/proc/" + std::to_string(host.pid()) + "/clear_refs") << "5";
    const long residentKb = bench::statusKb(host.pid(), "VmRSS:");
    for (int round = 0; round <= kRounds; ++round) {
      Timing station[kClients];
      for (size_t c = 0; c < kClients; ++c) {
        std::filesystem::remove(saved);
        station[c] = timed(clients[c].command(host.apiPort(), path, saved.string()), "download");
        const auto received = std::filesystem::file_size(saved);
        // The copy holds the commits still in the log; cp gets the same
        // bytes once the station has folded them into the file (about once
        // a second).
        const auto folded = Clock::now() + std::chrono::seconds(30);
        while (std::filesystem::file_size(event) != received && Clock::now() < folded)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        check(received == std::filesystem::file_size(event), "download size",
              std::to_string(received) + " bytes, the file " +
                  std::to_string(std::filesystem::file_size(event)));
        if (!sender) sender = std::make_unique<bench::ReadySender>(saved);
      }
      Timing ready[kClients];
      for (size_t c = 0; c < kClients; ++c) {
        std::filesystem::remove(saved);
        ready[c] =
            timed(clients[c].command(sender->port(), "/file", saved.string()), "ready download");
      }
      const auto target = host.folder() / "copy.zdb";
      std::filesystem::remove(target);
      auto start = Clock::now();
      check(std::system(("cp " + event.string() + " " + target.string()).c_str()) == 0, "cp", "");
      const double copied = ms(Clock::now() - start);
      if (round == 0) continue;
      copy.push_back(copied);
      for (size_t c = 0; c < kClients; ++c) {
        fromStation[c].push_back(station[c].ms);
        firstByte[c].push_back(station[c].firstByteMs);
        fromReady[c].push_back(ready[c].ms);
        ratios[c].push_back(copied / station[c].ms);
      }
    }
    const long peakKb = bench::statusKb(host.pid(), "VmHWM:");
    const double copyMs = median(copy);
    const double mb = fileMegabytes(event);
    std::printf(
        "download  %.0f MB event file, medians of %d rounds, each round every client against the "
        "station and the ready sender, then cp: cp %.0f ms = %.0f MB/s\n",
        mb, kRounds, copyMs, mb / copyMs * 1000);
    std::printf(
        "download  the station's peak resident size meanwhile %.0f MB, %.0f MB above it before\n",
        peakKb / 1024.0, (peakKb - residentKb) / 1024.0);
    for (size_t c = 0; c < kClients; ++c) {
      const double stationMs = median(fromStation[c]), readyMs = median(fromReady[c]);
      std::printf(
          "download  %-6s from the station %.0f ms = %.0f MB/s (first byte after %.0f ms), "
          "ratio to cp %.2f in the same round (goal at least 0.6); from the ready sender %.0f "
          "ms, ratio to cp %.2f (the most this client allows)\n",
          clients[c].name, stationMs, mb / stationMs * 1000, median(firstByte[c]),
          median(ratios[c]), readyMs, copyMs / readyMs);
    }
  }
  return 0;
}
