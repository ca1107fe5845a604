// Writes ROWS rows of 20 text cells with our workbook writer and prints the
// wall time, the processor time and the peak memory of the process, which
// stays flat however many rows are written (constant-memory mode).
//
//   xlsx_write OUT.xlsx ROWS
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xlsx/writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xlsx_write OUT.xlsx ROWS\n");
    return 2;
  }
  long rows = std::strtol(argv[2], nullptr, 10);
  auto start = std::chrono::steady_clock::now();
  auto writer = tf::xlsx::SheetWriter::create(argv[1]);
  if (!writer) {
    std::fprintf(stderr, "%s\n", writer.error().message.c_str());
    return 1;
  }
  std::vector<std::string> texts(20);
  std::vector<std::string_view> cells(20);
  for (long r = 0; r < rows; ++r) {
    for (size_t c = 0; c < texts.size(); ++c) {
      char text[32];
      std::snprintf(text, sizeof text, c == 1 ? "张三%ld" : "A%ld", r * 20 + static_cast<long>(c));
      texts[c] = text;
      cells[c] = texts[c];
    }
    if (auto written = writer->writeRow(cells); !written) {
      std::fprintf(stderr, "%s\n", written.error().message.c_str());
      return 1;
    }
  }
  if (auto saved = writer->save(); !saved) {
    std::fprintf(stderr, "%s\n", saved.error().message.c_str());
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
  std::printf(
      "our writer: %ld rows x 20 text cells: %.3f s wall, %.3f s processor; peak memory "
      "%.1f MB\n",
      rows, seconds, cpu, usage.ru_maxrss / 1024.0);
  return 0;
}
