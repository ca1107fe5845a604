#include "xlsx/sheet_pieces.h"

namespace tf::xlsx {

namespace {

// Numbers the rows of the pieces in order as the whole-part reader does
// and gives them, with the empty rows between.
class RowNumbering {
 public:
  explicit RowNumbering(const Workbook::RowFn& onRow) : onRow_(onRow) {}

  // False when a row goes beyond the sheet's last (the whole-part reader
  // then says so); the error of onRow stops the reading.
  Result<bool> give(std::vector<PieceRow>& rows) {
    for (auto& row : rows) {
      const uint64_t number = row.number > lastRow_ ? row.number : lastRow_ + 1;
      if (number > kMaxRows) return false;
      lastRow_ = number;
      if (row.cells.empty()) continue;  // given only when a later row has cells
      while (given_ + 1 < number) {
        std::vector<std::string> empty;
        TF_TRY(onRow_(empty));
        ++given_;
      }
      TF_TRY(onRow_(row.cells));
      given_ = number;
    }
    return true;
  }
  uint64_t given() const { return given_; }

 private:
  const Workbook::RowFn& onRow_;
  uint64_t lastRow_ = 0, given_ = 0;
};

}  // namespace

Result<InPieces> readInPieces(zip_t* archive, const std::string& part, const std::string& sheetName,
                              const Workbook::RowFn& onRow, const PieceParser& parse,
                              size_t pieceBytes, uint64_t& given) {
  RowNumbering numbering(onRow);
  const std::function<Result<bool>(std::vector<PieceRow>&)> give =
      [&](std::vector<PieceRow>& rows) -> Result<bool> {
    auto gave = numbering.give(rows);
    given = numbering.given();
    return gave;
  };
  return readContentInPieces<std::vector<PieceRow>>(archive, part, "sheetData",
                                                    "sheet \"" + sheetName + "\"",
                                                    kMaxLargePartBytes, pieceBytes, parse, give);
}

}  // namespace tf::xlsx
