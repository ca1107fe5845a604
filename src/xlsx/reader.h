// Reading XLSX workbooks: the sheet list and the rows of a sheet, streamed,
// with each cell as the text the sheet shows (number formats applied).
//
// Built over libzip (the archive) and expat (the XML), so memory grows with
// the shared strings and the row being read, not with the sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/error.h"

namespace tf::xlsx {

class Workbook {
 public:
  // Where a large part is parsed in pieces on a few threads of their own:
  // from `from` bytes of the part on, in pieces of about `bytes`.
  struct Pieces {
    uint64_t from = uint64_t{1} << 20;
    size_t bytes = size_t{64} << 10;
  };

  // Opens the archive and reads the workbook part, its relationships, the
  // styles and the shared strings (a large list of them in pieces, with
  // what reading it whole on this thread gives). A file that is no
  // workbook or a damaged archive fails with a clear message.
  static Result<Workbook> open(const std::string& path, const Pieces& sharedStrings);
  static Result<Workbook> open(const std::string& path) { return open(path, Pieces{}); }

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  // Sheet names in the workbook's order.
  const std::vector<std::string>& sheetNames() const;

  // Streams the rows of the sheet at `index` (0 for the first) in order.
  // A row absent from the sheet between two present rows comes as an empty
  // row; trailing empty rows are not given. Each row's cells run from column
  // A to its last non-empty cell (gaps filled with empty texts). onRow may
  // fail, which stops the reading with its error.
  //
  // Rows keep their places: the n-th row given is row n of the sheet, so a
  // sheet whose first cells are in row 3 starts with two empty rows. onRow
  // may move the texts out of `cells`. Texts are valid UTF-8. Not
  // thread-safe: one reading at a time per Workbook.
  //
  // A large sheet's rows are parsed in pieces on a few threads of their own
  // and given here in order, as the whole sheet read on this thread gives
  // them (onRow runs on the calling thread either way).
  using RowFn = std::function<Result<void>(std::vector<std::string>& cells)>;
  Result<void> readRows(size_t index, const RowFn& onRow, const Pieces& pieces) const;
  Result<void> readRows(size_t index, const RowFn& onRow) const {
    return readRows(index, onRow, Pieces{});
  }

 private:
  struct State;
  explicit Workbook(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tf::xlsx
