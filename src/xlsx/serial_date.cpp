#include "xlsx/serial_date.h"

#include <chrono>
#include <cmath>

namespace tf::xlsx {

namespace {

// std::chrono's names are brought in function by function: this file is
// compiled together with others of its library.

constexpr double kLastSerial = 2958466.0;  // 10000-01-01 in the 1900 system

constexpr std::chrono::sys_days epoch1904() {
  using namespace std::chrono;
  return sys_days{year{1904} / January / 1};
}
// Serials from 61 (1900-03-01) on count from here; earlier ones one day later.
constexpr std::chrono::sys_days epoch1900() {
  using namespace std::chrono;
  return sys_days{year{1899} / December / 30};
}

void setDate(DateTimeParts& parts, std::chrono::year_month_day ymd) {
  parts.year = static_cast<int>(ymd.year());
  parts.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  parts.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

// Reads exactly `width` digits at `at`.
std::optional<int> digitsAt(std::string_view text, size_t at, size_t width) {
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<DateTimeParts> splitSerial(double serial, bool date1904, int subsecondDigits) {
  using namespace std::chrono;
  if (!(serial >= 0) || serial >= kLastSerial) return std::nullopt;
  static constexpr int64_t kScale[] = {1, 10, 100, 1000};
  int64_t perSecond = kScale[subsecondDigits < 0 ? 0 : subsecondDigits > 3 ? 3 : subsecondDigits];
  auto units =
      static_cast<int64_t>(std::llround(serial * 86400.0 * static_cast<double>(perSecond)));
  DateTimeParts parts;
  parts.totalSeconds = units / perSecond;
  parts.subsecond = units % perSecond;
  int64_t days = parts.totalSeconds / 86400;
  int64_t secondOfDay = parts.totalSeconds % 86400;
  parts.hour = static_cast<int>(secondOfDay / 3600);
  parts.minute = static_cast<int>(secondOfDay / 60 % 60);
  parts.second = static_cast<int>(secondOfDay % 60);
  if (date1904) {
    setDate(parts, year_month_day{epoch1904() + std::chrono::days{days}});
    parts.weekday = static_cast<int>((days + 5) % 7);
    return parts;
  }
  parts.weekday = static_cast<int>((days + 6) % 7);
  if (days == 0) {
    parts.year = 1900, parts.month = 1, parts.day = 0;
  } else if (days == 60) {
    parts.year = 1900, parts.month = 2, parts.day = 29;
  } else {
    setDate(parts, year_month_day{epoch1900() + std::chrono::days{days < 60 ? days + 1 : days}});
  }
  return parts;
}

std::optional<double> serialFromIso(std::string_view text, bool date1904) {
  using namespace std::chrono;
  auto y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
  if (!y || !m || !d || text[4] != '-' || text[7] != '-') return std::nullopt;
  year_month_day ymd{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  if (!ymd.ok()) return std::nullopt;
  double seconds = 0;
  if (text.size() > 10 && (text[10] == 'T' || text[10] == ' ')) {
    auto hh = digitsAt(text, 11, 2), mm = digitsAt(text, 14, 2);
    if (!hh || !mm || text[13] != ':' || *hh > 23 || *mm > 59) return std::nullopt;
    seconds = *hh * 3600 + *mm * 60;
    if (text.size() > 16 && text[16] == ':') {
      auto ss = digitsAt(text, 17, 2);
      if (!ss || *ss > 59) return std::nullopt;
      seconds += *ss;
      size_t at = 19;
      if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
          seconds += (text[at] - '0') * scale;
      }
    }
  }
  auto epoch = date1904 ? epoch1904() : epoch1900();
  double days = static_cast<double>((sys_days{ymd} - epoch).count());
  if (!date1904 && days < 61) days -= 1;
  if (days < 0) return std::nullopt;
  return days + seconds / 86400.0;
}

}  // namespace tf::xlsx
