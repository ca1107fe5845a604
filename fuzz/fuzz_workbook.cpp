// A workbook file as it arrives: every sheet is read to its end; the reader
// gives rows or an error, never a crash, a hang or unbounded memory. Read
// with the sheets and the shared strings cut into small pieces, it gives the
// same rows and the same error as read whole.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "xlsx/reader.h"

namespace {

// What reading every sheet gives: a hash of the rows and the first error.
struct Outcome {
  uint64_t rows = 14695981039346656037u;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

void mix(uint64_t& hash, std::string_view bytes) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211u;
  hash = (hash ^ 0x100) * 1099511628211u;  // the end of a cell
}

Outcome readAll(const std::string& path, const tf::xlsx::Workbook::Pieces& pieces) {
  Outcome out;
  auto workbook = tf::xlsx::Workbook::open(path, pieces);
  if (!workbook) {
    out.error = workbook.error().message;
    return out;
  }
  for (size_t sheet = 0; sheet < workbook->sheetNames().size(); ++sheet) {
    auto read = workbook->readRows(
        sheet,
        [&](std::vector<std::string>& cells) -> tf::Result<void> {
          for (const auto& cell : cells) mix(out.rows, cell);
          mix(out.rows, "row");
          return {};
        },
        pieces);
    if (!read && out.error.empty()) out.error = read.error().message;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tessaform-fuzz-" + std::to_string(getpid()) + ".xlsx";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const Outcome whole = readAll(path, {UINT64_MAX, 0});
  if (!(readAll(path, {0, 16}) == whole)) __builtin_trap();
  return 0;
}
