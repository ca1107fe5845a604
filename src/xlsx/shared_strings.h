// The shared strings of a workbook: the texts that string cells point to by
// number. Kept in one buffer, each text after its length, since a large list
// has many short strings; where every eighth text starts is noted, so a
// lookup reads past at most seven lengths. Rich-text runs are joined;
// phonetic guides (rPh) are left out.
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

  size_t size() const { return count_; }
  std::string_view at(size_t index) const {
    const char* p = pool_.data() + marks_[index / kMarkEvery];
    for (size_t skip = index % kMarkEvery; skip > 0; --skip) {
      const uint32_t length = lengthAt(p);
      p += length;
    }
    const uint32_t length = lengthAt(p);
    return std::string_view(p, length);
  }

 private:
  friend class SharedStringsReader;
  static constexpr size_t kMarkEvery = 8;

  // Appends one text.
  void add(std::string_view text);
  // Appends the strings of a piece of the part; false, appending nothing,
  // when that makes more than `maxEntries`.
  bool append(const SharedStrings& piece, uint64_t maxEntries);
  void shrinkToFit();
  // The length written at p (seven bits a byte, low bits first), p moved
  // past it.
  static uint32_t lengthAt(const char*& p) {
    uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*p++);
      length |= uint32_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) return length;
    }
  }

  std::string pool_;             // each text after its length
  std::vector<uint32_t> marks_;  // where texts 0, 8, 16, ... start in pool_
  size_t count_ = 0;
};

}  // namespace tf::xlsx
