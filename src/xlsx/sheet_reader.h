// Reading the rows of one worksheet part as the texts its cells show. The
// part is streamed: only the row being read is held.
#pragma once

#include <zip.h>

#include <string>

#include "util/error.h"
#include "xlsx/cell_formats.h"
#include "xlsx/reader.h"
#include "xlsx/shared_strings.h"

namespace tf::xlsx {

struct SheetContext {
  const std::string& sheetName;  // for error messages
  const SharedStrings& strings;
  const CellFormats& formats;
  bool date1904;
};

// Streams the rows of the worksheet part to onRow (see Workbook::readRows).
// onRow's error is given back unchanged; the sheet's own errors name it.
Result<void> readSheetRows(zip_t* archive, const std::string& part, const SheetContext& context,
                           const Workbook::RowFn& onRow, const Workbook::Pieces& pieces);

}  // namespace tf::xlsx
