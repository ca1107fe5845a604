// Time: an instant with the zone offset it was written in, as the event file
// stores times and the API shows them. The zero time (midnight UTC, 1 January
// of the year 1) stands for "never set".
//
// Stored form:  2024-05-01 08:30:05.5+08:00  (fraction without trailing zeros)
// JSON form:    2024-05-01T08:30:05.5+08:00  (UTC written as Z)
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tf {

struct Time {
  // Seconds since 1970-01-01T00:00:00Z of the instant.
  int64_t unixSeconds = kZeroUnixSeconds;
  // Fraction of the second, 0 to 999,999,999.
  int32_t nanos = 0;
  // Offset of the zone the time is shown in, seconds east of UTC.
  int32_t offsetSeconds = 0;

  static constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  bool isZero() const { return unixSeconds == kZeroUnixSeconds && nanos == 0; }
  bool operator==(const Time&) const = default;

  // The current time in the PC's local zone.
  static Time now();
  // The same instant in the PC's local zone.
  static Time localFromUnix(int64_t unixSeconds, int32_t nanos = 0);
};

std::string formatStored(const Time& t);
std::string formatRfc3339(const Time& t);
void appendRfc3339(std::string& out, const Time& t);
// "YYYY-MM-DD hh:mm:ss" of the time in its own zone, without fraction or zone.
std::string formatPlain(const Time& t);

// A duration in the usual short notation: "850ms", "1.5s", "2m3.25s",
// "1h0m0s"; below a second in ms, µs or ns with the fraction that is left.
std::string formatDuration(std::chrono::nanoseconds duration);

// Writes the JSON form of a stored time text at `out`, as appendRfc3339
// does for parseStored(text) (the zero time for a text that is no time),
// without the round trip when the text is already in the stored form
// itself. `out` has room for rfc3339FromStoredRoom(text.size()) bytes;
// gives the end of what it wrote.
char* writeRfc3339FromStored(char* out, std::string_view text);
constexpr size_t rfc3339FromStoredRoom(size_t size) {
  return size > 40 ? size : 40;
}

// Parses the stored form; also accepts "T" between date and time, a missing
// offset (read as UTC), missing seconds, a bare date and "Z".
std::optional<Time> parseStored(std::string_view text);

// Parses a strict RFC 3339 text (the JSON form).
std::optional<Time> parseRfc3339(std::string_view text);

// The PC's local clock now, formatted with a strftime format
// ("%Y/%m/%d %H:%M:%S"), to whole seconds.
std::string localClockText(const char* strftimeFormat);

// Civil date helpers for the calendar rules of the participant vocabulary.
struct CivilDate {
  int year = 1;
  unsigned month = 1;
  unsigned day = 1;
  bool operator==(const CivilDate&) const = default;
};

bool isValidCivilDate(int year, unsigned month, unsigned day);
// 1 for 1 January.
unsigned dayOfYear(const CivilDate& date);
// The date of the time in its own zone.
CivilDate dateOf(const Time& t);
// Today's date in the PC's local zone.
CivilDate localToday();

}  // namespace tf
