// Reading a sheet's rows in pieces: the content of sheetData is cut
// between rows as the part arrives, the pieces are parsed on a few threads
// of their own, and their rows are numbered and given in order on the
// caller's thread, as the whole-part reader (sheet_reader.h) gives them.
#pragma once

#include <zip.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "xlsx/content_pieces.h"
#include "xlsx/reader.h"
#include "xlsx/sheet_limits.h"

namespace tf::xlsx {

// A row of a piece of the sheet's content, read apart from the rows before
// it: the number its reference gives (0 for none), and its cells up to the
// last one that is not empty.
struct PieceRow {
  uint64_t number = 0;
  std::vector<std::string> cells;
};

// Parses one piece (rows and what lies between them, without sheetData's
// own tags) at the depth of sheetData in its part; none when it does not
// parse or holds what only the whole-part reader says rightly (a fault).
// Called on several threads at once.
using PieceParser = PieceParsers<std::vector<PieceRow>>::Parse;

// Reads the sheet part in pieces of about `pieceBytes` on a few threads
// (pieceThreads()), the rows given to onRow in order. Whatever is not plain (a part
// in UTF-16, a damaged archive, XML that does not parse, a row beyond the
// last) ends it with kReadWhole: the whole-part reader then meets it as it
// always has, skipping the `given` rows given by then. Fails with onRow's
// error, or when the archive's checks after the sheet's rows fail.
Result<InPieces> readInPieces(zip_t* archive, const std::string& part, const std::string& sheetName,
                              const Workbook::RowFn& onRow, const PieceParser& parse,
                              size_t pieceBytes, uint64_t& given);

}  // namespace tf::xlsx
