// The number format of every cell style of a workbook, read from its styles
// part: cell styles (cellXfs) name a format number, which is either one of
// the workbook's own codes (numFmts) or a built-in one.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/error.h"
#include "xlsx/number_format.h"

namespace tf::xlsx {

class CellFormats {
 public:
  // All cells General, for a workbook without styles.
  CellFormats();

  static Result<CellFormats> read(zip_t* archive, const std::string& part);

  // The format of a cell's style index (its "s" attribute); General for an
  // index the styles do not have.
  const NumberFormat& forStyle(size_t style) const {
    return style < styleFormat_.size() ? formats_[styleFormat_[style]] : formats_[0];
  }

 private:
  std::vector<NumberFormat> formats_;  // General first, then one per format used
  std::vector<uint32_t> styleFormat_;
};

}  // namespace tf::xlsx
