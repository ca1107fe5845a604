// What a long merge and hostile peers cost a real station: the time of the
// call, the station's memory above what it held before (its peak resident
// size), and the longest time a probe request waited meanwhile, a probe
// being GET /api sent again and again on its own connection. Every request
// but OPTIONS takes the request lock, so the probe's longest wait is the
// longest stretch the lock was held for the call, plus one request.
//
//   merge     POST /api/distribute/merge of RECORDS pick-up records (goal:
//             the lock never held more than 50 ms at a time, memory bounded)
//   empties   a merge of 2.9 MB and one of 60 MB of [{},{},...] from a LAN
//             host
//   nested    POST /api/fileResource/uploadBase64 of 60 MB of nested lists
//   host      GET /api/participant/host from a host stand-in answering 1.5
//             million {} and then 1.5 million runners
//
// Usage: lan_bench [RECORDS]
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "figures.h"
#include "race_station.h"
#include "support/peer_stub.h"
#include "support/station.h"

namespace {

using bench::check;
using bench::Clock;
using bench::ms;
using tf::test::Station;

struct Figures {
  int status = 0;
  std::string body;
  double took = 0;
  double extraMb = 0;
  bench::Percentiles waits;
};

// Runs `call` on the station while the probe runs, and measures.
template <class Call>
Figures measure(const Station& station, Call&& call) {
  const long before = bench::statusKb(station.pid(), "VmRSS:");
  bench::LockProbe probe(station.apiPort());
  auto start = Clock::now();
  Figures f;
  std::tie(f.status, f.body) = call();
  f.took = ms(Clock::now() - start);
  f.waits = bench::percentiles(probe.stop());
  f.extraMb = static_cast<double>(bench::statusKb(station.pid(), "VmHWM:") - before) / 1024.0;
  return f;
}

void print(const char* what, const Figures& f) {
  std::printf(
      "%-40s %6.0f ms, +%5.0f MB, probe p50 %.1f ms p99 %.1f ms max %.0f ms (%zu probes); "
      "answer %d %.80s\n",
      what, f.took, f.extraMb, f.waits.p50, f.waits.p99, f.waits.max, f.waits.count, f.status,
      f.body.c_str());
}

// POST with its own client: a station that does not answer in a minute is
// a figure too (status 0).
std::pair<int, std::string> post(const Station& station, const std::string& path,
                                 const std::string& body, const std::string& from = "") {
  httplib::Client client("127.0.0.1", station.apiPort());
  if (!from.empty()) tf::test::sendFrom(client, from);
  client.set_read_timeout(60, 0);
  client.set_write_timeout(60, 0);
  auto got = client.Post(path, body, "application/json");
  if (!got) return {0, "no answer: " + httplib::to_string(got.error())};
  return {got->status, got->body};
}

std::string pickUps(int count, int runners) {
  std::string out = "[";
  out.reserve(static_cast<size_t>(count) * 100);
  char record[160];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(record, sizeof record,
                  R"(%s{"UUID":"6f1c2a3e-0000-4000-8000-%012d","Bib":"%s","CreatedAt":"%s"})",
                  i > 1 ? "," : "", i, bench::bibOf(1 + i % runners).c_str(),
                  "2026-05-01T09:30:00+08:00");
    out.append(record);
  }
  return out + "]";
}

std::string empties(size_t bytes) {
  std::string out = "[{}";
  out.reserve(bytes + 4);
  while (out.size() + 3 < bytes) out.append(",{}");
  return out + "]";
}

tf::test::StationOptions extensionOf(int hostPort) {
  tf::test::StationOptions options;
  options.env = {{"TESSAFORM_HOST_API_PORT", std::to_string(hostPort)},
                 {"TESSAFORM_REQUEST_TIMEOUT_MS", "120000"}};
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 600000;
  const int runners = 60000;

  // merge
  {
    auto host = bench::loadedHost(runners);
    const std::string body = pickUps(records, runners);
    check(body.size() <= (size_t{64} << 20), "merge body", std::to_string(body.size()));
    auto f = measure(*host, [&] { return post(*host, "/api/distribute/merge", body); });
    char what[80];
    std::snprintf(what, sizeof what, "merge of %d records (%.0f MB)", records,
                  static_cast<double>(body.size()) / 1e6);
    print(what, f);
    auto count = host->get("/api/distribute/getAll?Num=1").json()["Data"].size();
    check(f.status == 200 && count == 1, "merge", f.body);
  }

  // empties
  for (size_t bytes : {size_t{2'900'000}, size_t{60'000'000}}) {
    Station host;
    bench::createEvent(host, "Marathon", bench::raceSettings("127.0.0.1"));
    const std::string body = empties(bytes);
    auto f = measure(host,
                     [&] { return post(host, "/api/distribute/merge", body, tf::test::kLanHost); });
    char what[80];
    std::snprintf(what, sizeof what, "merge of %.1f MB of {} from the LAN", bytes / 1e6);
    print(what, f);
  }

  // nested
  {
    Station station;
    bench::createEvent(station, "Marathon", bench::raceSettings("127.0.0.1"));
    const size_t depth = 30'000'000;
    std::string body = R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') +
                       R"(,"image":"data:,YWJj"})";
    auto f = measure(station, [&] {
      return post(station, "/api/fileResource/uploadBase64?TargetPath=x.png", body);
    });
    print("uploadBase64 of 60 MB of nested lists", f);
  }

  // host
  for (bool distinct : {false, true}) {
    tf::test::PeerStub stand(tf::test::PeerStub::Scheme::kHttp, "127.0.0.2");
    std::string list = R"({"Participants":[)";
    for (int i = 0; i < 1'500'000; ++i) {
      if (i) list.push_back(',');
      list.append(distinct ? R"({"Bib":")" + std::to_string(i) + "\"}" : "{}");
    }
    list.append(R"(],"Result":true})");
    stand.on("/api/participant/getAll", tf::test::StubReply{.status = 200, .body = list});
    Station extension(extensionOf(stand.port()));
    bench::createEvent(extension, "Marathon", bench::raceSettings("127.0.0.2"));
    auto f = measure(extension, [&] {
      auto got = extension.get("/api/participant/host");
      return std::make_pair(got.status, got.body);
    });
    print(distinct ? "pull of 1.5 million runners" : "pull of 1.5 million {}", f);
  }
  return 0;
}
