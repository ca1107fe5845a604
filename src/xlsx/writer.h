// Writing XLSX workbooks of text cells, one sheet, row by row. Rows go
// straight to a temporary file (constant memory), so a large list does not
// grow memory; they must be written in order. Strings are kept in the cells
// (no shared-string table), which every spreadsheet program reads.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::xlsx {

class SheetWriter {
 public:
  // Starts a workbook at `path` with one sheet (the active sheet).
  static Result<SheetWriter> create(const std::string& path,
                                    const std::string& sheetName = "Sheet1");

  SheetWriter(SheetWriter&&) noexcept;
  SheetWriter& operator=(SheetWriter&&) noexcept;
  // Discards an unsaved workbook.
  ~SheetWriter();

  // Writes the next row, text cells from column A on.
  Result<void> writeRow(std::span<const std::string_view> cells);
  Result<void> writeRow(std::initializer_list<std::string_view> cells) {
    return writeRow(std::span<const std::string_view>(cells.begin(), cells.size()));
  }

  // Saves the workbook, replacing an earlier file of the same name. The
  // writer's message on failure.
  Result<void> save();

 private:
  struct State;
  explicit SheetWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tf::xlsx
