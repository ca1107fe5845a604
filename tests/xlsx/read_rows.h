// Reading a whole sheet into memory, for tests that compare it with the
// rows they expect.
#pragma once

#include <string>
#include <vector>

#include "util/error.h"
#include "xlsx/reader.h"

namespace tf::xlsx::test {

using Rows = std::vector<std::vector<std::string>>;

inline Result<Rows> readSheet(const Workbook& workbook, size_t sheet = 0) {
  Rows rows;
  auto read = workbook.readRows(sheet, [&](std::vector<std::string>& cells) -> Result<void> {
    rows.push_back(std::move(cells));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return rows;
}

// Opens the workbook and reads one sheet; either step's error.
inline Result<Rows> readWorkbook(const std::string& path, size_t sheet = 0) {
  auto workbook = Workbook::open(path);
  if (!workbook) return std::unexpected(workbook.error());
  return readSheet(*workbook, sheet);
}

}  // namespace tf::xlsx::test
