// A workbook file as it arrives: every sheet is read to its end; the reader
// gives rows or an error, never a crash, a hang or unbounded memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "xlsx/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tessaform-fuzz-" + std::to_string(getpid()) + ".xlsx";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  auto workbook = tf::xlsx::Workbook::open(path);
  if (!workbook) return 0;
  for (size_t sheet = 0; sheet < workbook->sheetNames().size(); ++sheet)
    (void)workbook->readRows(sheet,
                             [](std::vector<std::string>&) -> tf::Result<void> { return {}; });
  return 0;
}
