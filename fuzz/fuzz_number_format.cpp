// A number format code (first line) and a cell value (the rest): compiling
// and drawing never fail, and what is drawn is valid UTF-8 of bounded size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/strings.h"
#include "xlsx/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view code = input.substr(0, newline);
  std::string_view value = newline == std::string_view::npos ? "" : input.substr(newline + 1);
  // Sheets and styles give UTF-8 text only (the reader repairs the rest).
  if (!tf::isValidUtf8(code) || !tf::isValidUtf8(value)) return 0;
  tf::xlsx::NumberFormat format(code);
  std::string shown;
  for (bool date1904 : {false, true}) {
    format.formatNumber(value, date1904, shown);
    if (!tf::isValidUtf8(shown) || shown.size() > 4096 + 4 * code.size() + value.size())
      std::abort();
  }
  format.formatText(value, shown);
  if (!tf::isValidUtf8(shown)) std::abort();
  return 0;
}
