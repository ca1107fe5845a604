// Reads every row of the first sheet of a workbook with our reader and
// prints the figures: rows, cells, text bytes, wall time and processor time
// (best of the runs; on a shared machine the processor time is the steadier
// figure) and the peak memory of the process.
//
//   xlsx_read FILE.xlsx [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "self_usage.h"
#include "xlsx/reader.h"

using bench::cpuSeconds;
using bench::peakRssKb;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xlsx_read FILE.xlsx [RUNS]\n");
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  long before = peakRssKb();
  double best = 1e9, bestCpu = 1e9;
  size_t rows = 0, cells = 0, bytes = 0;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = cpuSeconds();
    auto workbook = tf::xlsx::Workbook::open(argv[1]);
    if (!workbook) {
      std::fprintf(stderr, "%s\n", workbook.error().message.c_str());
      return 1;
    }
    rows = cells = bytes = 0;
    auto read = workbook->readRows(0, [&](std::vector<std::string>& row) -> tf::Result<void> {
      ++rows;
      cells += row.size();
      for (const auto& cell : row) bytes += cell.size();
      return {};
    });
    if (!read) {
      std::fprintf(stderr, "%s\n", read.error().message.c_str());
      return 1;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
    if (cpuSeconds() - cpuStart < bestCpu) bestCpu = cpuSeconds() - cpuStart;
  }
  std::printf(
      "our reader: %zu rows, %zu cells, %.1f MB of text; best of %d: %.3f s wall, "
      "%.3f s processor; peak memory %.1f MB (%.1f MB before reading)\n",
      rows, cells, bytes / 1e6, runs, best, bestCpu, peakRssKb() / 1024.0, before / 1024.0);
  std::printf("our_seconds=%.3f our_cpu=%.3f our_peak_mb=%.1f\n", best, bestCpu,
              peakRssKb() / 1024.0);
  return 0;
}
