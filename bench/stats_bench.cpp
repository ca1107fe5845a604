// Statistics figures, measured against the real station program in a
// temporary station folder, on an event file of a big race filled through a
// second SQLite connection:
//
//   charts  GET /api/echartsData/getRecords (participant field and chip
//           check) with 100,000 participants and 100,000 chip-check
//           records of 80,000 distinct chips (goal: under 300 ms, station
//           CPU under 80 ms);
//   claims  GET /api/echartsData/claimStatistics with 100,000 pick-up
//           records (goal: under 300 ms, station CPU under 40 ms);
//   perchip the chip-check figures computed chip by chip, one participant
//           lookup per distinct chip code, timed on a sample of the codes
//           and scaled to all of them, for the ratio to `charts`.
//
// Usage: stats_bench [PARTICIPANTS CHECKS DISTINCT_CHIPS PICKUPS RUNS SAMPLE]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/database.h"
#include "process_cpu.h"
#include "support/station.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void check(const tf::Result<void>& done, const char* what) {
  if (done) return;
  std::fprintf(stderr, "%s: %s\n", what, done.error().message.c_str());
  std::exit(1);
}

std::string format(const char* pattern, auto... values) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

std::string chipOf(int i) {
  return format("E2000017221101%010d", i);
}

// An ID number with a birth date between 1950 and 2009; one in fifty is no
// resident ID card (a passport number).
std::string idOf(int i) {
  if (i % 50 == 0) return format("E%08d", i);
  return format("110101%04d%02d%02d%04d", 1950 + i % 60, 1 + i % 12, 1 + i % 28, i % 10000);
}

// A race of `participants` runners, `checks` chip reads of the first
// `chips` runners' chips (each chip at least once; some runners' chips were
// read several times, a few reads are of chips nobody holds), and `pickUps`
// kit pick-ups (one in ten a re-printed ticket) over three days.
void fillRace(const std::string& path, int participants, int checks, int chips, int pickUps) {
  static const char* kGenders[] = {"M", "F", "男", "女", "M", "F"};
  static const char* kContests[] = {"marathon", "half marathon", "10k", "family run"};
  static const char* kNations[] = {"中国",   "中国",    "中国",     "中国",   "中国",
                                   "中国",   "Kenya",   "Ethiopia", "Japan",  "USA",
                                   "France", "Germany", "Brazil",   "India",  "Korea",
                                   "Italy",  "Spain",   "Canada",   "Mexico", ""};
  auto db = tf::db::Database::open(path);
  check(db.begin(), "begin");
  for (int i = 1; i <= participants; ++i) {
    const std::string bib = format("A%06d", i), chip = chipOf(i), id = idOf(i),
                      name = format("Runner %d", i);
    check(db.run("INSERT INTO participant_models (created_at, updated_at, bib, name, gender, "
                 "contest, chip_code, id_type, id_code, nation, is_print, age) "
                 "VALUES ('2026-04-01 10:00:00+08:00', '2026-04-01 10:00:00+08:00', ?, ?, ?, ?, "
                 "?, 'ID card', ?, ?, '', 0)",
                 {bib, name, kGenders[i % 6], kContests[i % 4], chip, id, kNations[i % 20]}),
          "participant");
  }
  for (int i = 0; i < checks; ++i) {
    // The first `chips` reads are each chip once, the rest repeat chips.
    int chip = i < chips ? 1 + i : 1 + (i * 7919) % chips;
    if (i % 1000 == 999) chip = participants + i;  // a chip nobody holds
    const std::string at = format("2026-05-%02d %02d:%02d:%02d.%03d+08:00", 1 + i * 3 / checks,
                                  8 + i % 12, i % 60, (i / 60) % 60, i % 1000);
    check(db.run("INSERT INTO chip_check_record_models (created_at, updated_at, chip_code) "
                 "VALUES (?, ?, ?)",
                 {at, at, chipOf(chip)}),
          "chip check");
  }
  for (int i = 0; i < pickUps; ++i) {
    int runner = 1 + (i % 10 == 9 ? (i * 31) % participants : i % participants);
    const std::string uuid = format("00000000-0000-4000-8000-%012d", i),
                      at = format("2026-04-%02d %02d:%02d:%02d", 28 + i * 3 / pickUps,
                                  8 + (i / 97) % 12, i % 60, (i / 7) % 60);
    check(db.run("INSERT INTO distribute_data (created_at, updated_at, uuid, name, gender, "
                 "contest, bib, id_code, print_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {at, at, uuid, format("Runner %d", runner), kGenders[runner % 6],
                  kContests[runner % 4], format("A%06d", runner), idOf(runner), at}),
          "pick-up");
  }
  check(db.commit(), "commit");
}

struct Timing {
  double median, p90, max, cpuPerAnswer;
  size_t bytes;
};

Timing timeRoute(const tf::test::Station& station, const std::string& path, int runs) {
  httplib::Client client("127.0.0.1", station.apiPort());
  client.set_keep_alive(true);
  client.set_read_timeout(120, 0);
  auto first = client.Get(path);  // warms the statement cache and the page cache
  if (!first || first->status != 200 || first->body.find("\"Result\":false") != std::string::npos) {
    std::fprintf(stderr, "%s failed: %s\n", path.c_str(), first ? first->body.c_str() : "");
    std::exit(1);
  }
  std::vector<double> times;
  double cpu = processCpuSeconds(station.pid());
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    auto answer = client.Get(path);
    times.push_back(ms(Clock::now() - start));
    if (!answer || answer->body != first->body) {
      std::fprintf(stderr, "%s answered differently\n", path.c_str());
      std::exit(1);
    }
  }
  double cpuMs = 1000 * (processCpuSeconds(station.pid()) - cpu) / runs;
  std::sort(times.begin(), times.end());
  auto at = [&](double p) { return times[std::min(times.size() - 1, size_t(p * times.size()))]; };
  return {at(0.5), at(0.9), times.back(), cpuMs, first->body.size()};
}

// The chip-check figures as a per-chip-code walk does them: the distinct
// codes, then for each the participant with the lowest id that holds it, one
// query per code. Timed on `sample` of the codes; gives ms per code and
// the number of codes.
std::pair<double, size_t> perChipLookups(const std::string& path, size_t sample) {
  auto db = tf::db::Database::open(path);
  std::vector<std::string> codes;
  check(db.query("SELECT DISTINCT chip_code FROM chip_check_record_models WHERE deleted_at IS NULL",
                 {}, [&](const tf::db::Row& row) { codes.emplace_back(row.text(0)); }),
        "distinct codes");
  sample = std::min(sample, codes.size());
  int64_t found = 0;
  auto start = Clock::now();
  // Codes spread evenly over all of them: a lookup stops at the first
  // holder in id order, so early codes are found sooner than late ones.
  for (size_t i = 0; i < sample; ++i) {
    const std::string& code = codes[i * codes.size() / sample];
    check(db.query("SELECT * FROM participant_models WHERE chip_code = ? AND deleted_at IS NULL "
                   "ORDER BY id LIMIT 1",
                   {std::string_view(code)}, [&](const tf::db::Row&) { ++found; }),
          "lookup");
  }
  double perCode = ms(Clock::now() - start) / static_cast<double>(sample);
  if (found == 0) std::fprintf(stderr, "per-chip lookups found nobody\n");
  return {perCode, codes.size()};
}

void report(const char* name, const Timing& t) {
  std::printf(
      "%-7s median %7.1f ms  p90 %7.1f ms  max %7.1f ms  station CPU %6.1f ms  (%zu bytes)\n", name,
      t.median, t.p90, t.max, t.cpuPerAnswer, t.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
  const int participants = arg(1, 100000), checks = arg(2, 100000), chips = arg(3, 80000),
            pickUps = arg(4, 100000), runs = arg(5, 15), sample = arg(6, 200);

  tf::test::Station station;
  auto created = station.get("/api/eventFile/create?Name=stats");
  if (created.body != R"({"Result":true})") {
    std::fprintf(stderr, "cannot create the event file: %s\n", created.body.c_str());
    return 1;
  }
  const std::string eventFile = (station.folder() / "stats.zdb").string();
  auto filling = Clock::now();
  fillRace(eventFile, participants, checks, chips, pickUps);
  std::printf(
      "event file: %d participants, %d chip checks of %d distinct chips, %d pick-ups "
      "(filled in %.1f s)\n",
      participants, checks, chips, pickUps, ms(Clock::now() - filling) / 1000);

  auto charts = timeRoute(station, "/api/echartsData/getRecords", runs);
  report("charts", charts);
  auto claims = timeRoute(station, "/api/echartsData/claimStatistics", runs);
  report("claims", claims);
  std::printf(
      "goal: each under 300 ms (medians of %d answers); station CPU under 80 ms (charts) and "
      "40 ms (claims)\n",
      runs);

  auto [perCode, codes] = perChipLookups(eventFile, static_cast<size_t>(sample));
  double walk = perCode * static_cast<double>(codes);
  std::printf(
      "perchip %.2f ms per chip code (%d of %zu codes timed): about %.0f s for all, "
      "%.0f times the charts median\n",
      perCode, std::min(sample, static_cast<int>(codes)), codes, walk / 1000, walk / charts.median);
  return 0;
}
