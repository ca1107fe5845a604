// The shared strings of a workbook: the texts that string cells point to by
// number. Kept in one buffer, since a large list has many short strings.
// Rich-text runs are joined; phonetic guides (rPh) are left out.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "xlsx/reader.h"

namespace tf::xlsx {

class SharedStrings {
 public:
  // What the shared strings may take, sized by the sheets that use them: a
  // sheet needs some bytes for every cell that points to a string, so a list
  // longer than the sheets have cells, or a part far larger than the
  // sheets, is no participant list.
  struct Limits {
    uint64_t maxPartBytes;
    uint64_t maxEntries;
    // Limits for a workbook whose sheet parts unpack to sheetBytes in all.
    static Limits forSheets(uint64_t sheetBytes);
  };

  // A part of `pieces.from` bytes or more is parsed in pieces of about
  // `pieces.bytes` on a few threads (content_pieces.h), with what the whole
  // part read on this thread gives.
  static Result<SharedStrings> read(zip_t* archive, const std::string& part, Limits limits,
                                    const Workbook::Pieces& pieces = {});

  size_t size() const { return ends_.size(); }
  std::string_view at(size_t index) const {
    size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(pool_).substr(begin, ends_[index] - begin);
  }

 private:
  friend class SharedStringsReader;
  // Appends the strings of a piece of the part; false, appending nothing,
  // when that makes more than `maxEntries`.
  bool append(const SharedStrings& piece, uint64_t maxEntries);

  std::string pool_;
  std::vector<uint32_t> ends_;
};

}  // namespace tf::xlsx
