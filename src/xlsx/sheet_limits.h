// The limits of a worksheet that every spreadsheet program keeps: the reader
// refuses rows and cells beyond them, the writer never writes past them.
#pragma once

#include <cstdint>

namespace tf::xlsx {

// The last row a sheet may have.
inline constexpr uint32_t kMaxRows = 1048576;
// The last column a sheet may have (XFD).
inline constexpr uint32_t kMaxColumns = 16384;

}  // namespace tf::xlsx
