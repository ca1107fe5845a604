// Spreadsheet date serials: a number of days since the workbook's epoch, the
// fraction being the time of day. The 1900 system counts 1 for 1900-01-01
// and keeps the fictitious 1900-02-29 (serial 60) that spreadsheets have
// always shown; the 1904 system counts 0 for 1904-01-01.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tf::xlsx {

struct DateTimeParts {
  int year = 0, month = 0, day = 0;
  int weekday = 0;  // 0 Sunday to 6 Saturday
  int hour = 0, minute = 0, second = 0;
  int64_t subsecond = 0;     // in units of 10^-subsecondDigits seconds
  int64_t totalSeconds = 0;  // since the epoch, for elapsed-time formats
};

// Splits a serial, rounded to `subsecondDigits` (0 to 3) digits of a second.
// No answer for serials outside 0 to 9999-12-31.
std::optional<DateTimeParts> splitSerial(double serial, bool date1904, int subsecondDigits);

// The serial of an ISO 8601 date or date-time text ("2024-03-05",
// "2024-03-05T10:20:30.5Z"), as some producers write date cells.
std::optional<double> serialFromIso(std::string_view text, bool date1904);

}  // namespace tf::xlsx
