/*
 * Converts between an instant with its zone offset and the texts for it, and does the calendar
 * arithmetic this needs. Formatting adds the offset to the Unix seconds, splits the sum into civil
 * fields and writes them at fixed widths; parsing walks a cursor over the fields, checks their
 * ranges and subtracts the offset again. The stored and JSON forms share one formatter and one
 * parser, steered by arguments. A stored text can also become JSON by copying, with parse and
 * format as the fallback. Nothing is kept between calls, and the local zone comes from the
 * platform functions.
 */
#include "util/time.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/local_clock.h"

namespace tf {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

int32_t localOffsetAt(int64_t unixSeconds) {
  return platform::localUtcOffset(static_cast<std::time_t>(unixSeconds));
}

struct Civil {
  year_month_day date;
  int hour, minute, second;
};

// Divides rounding down, not toward zero, so that times before 1970 keep a second of the day from
// 0 to 86399. For local -1 the day is -((1 + 86399) / 86400) = -1 and the second 86399: 1969-12-31
// 23:59:59.
Civil civilOf(const Time& t) {
  int64_t local = t.unixSeconds + t.offsetSeconds;
  int64_t dayNumber = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  int64_t secondOfDay = local - dayNumber * 86400;
  return {year_month_day{sys_days{days{dayNumber}}}, static_cast<int>(secondOfDay / 3600),
          static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60)};
}

// Writes the value as `width` decimal digits, zero-padded (times are
// formatted by the hundred thousand in large answers, so no printf here).
char* putDigits(char* at, int64_t value, int width) {
  // Fills from the right, so 5 at width 2 gives "05". Digits beyond the width are dropped, and the
  // value must not be negative, because % would then yield characters below '0'.
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + width;
}

void appendFraction(std::string& out, int32_t nanos) {
  // Without this return a zero fraction would be trimmed down to a lone "."; 500000000 is trimmed
  // to ".5".
  if (nanos == 0) return;
  char digits[10] = {'.'};
  putDigits(digits + 1, nanos, 9);
  size_t length = 10;
  while (digits[length - 1] == '0') --length;
  out.append(digits, length);
}

void appendOffset(std::string& out, int32_t offset, bool utcAsZ) {
  if (offset == 0 && utcAsZ) {
    out.push_back('Z');
    return;
  }
  // The sign is taken off first because / and % keep it and would spoil the digits: -12600 is
  // written as '-', then 12600 as 03:30.
  int32_t magnitude = offset < 0 ? -offset : offset;
  char text[6] = {offset < 0 ? '-' : '+'};
  putDigits(text + 1, magnitude / 3600 % 100, 2);
  text[3] = ':';
  putDigits(text + 4, magnitude / 60 % 60, 2);
  out.append(text, sizeof text);
}

void appendFormatted(std::string& out, const Time& t, char separator, bool withZone, bool utcAsZ) {
  Civil c = civilOf(t);
  int year = static_cast<int>(c.date.year());
  // Exactly "YYYY-MM-DD hh:mm:ss" with no terminator, which is why it is appended by its size.
  char text[19];
  char* at = putDigits(text, year < 0 ? 0 : year % 10000, 4);
  *at++ = '-';
  at = putDigits(at, static_cast<unsigned>(c.date.month()), 2);
  *at++ = '-';
  at = putDigits(at, static_cast<unsigned>(c.date.day()), 2);
  *at++ = separator;
  at = putDigits(at, c.hour, 2);
  *at++ = ':';
  at = putDigits(at, c.minute, 2);
  *at++ = ':';
  putDigits(at, c.second, 2);
  out.append(text, sizeof text);
  if (withZone) {
    appendFraction(out, t.nanos);
    appendOffset(out, t.offsetSeconds, utcAsZ);
  }
}

std::string format(const Time& t, char separator, bool withZone, bool utcAsZ) {
  std::string out;
  // The longest result is 19 characters, a 10-character fraction and a 6-character offset, so 35
  // fit without a second allocation.
  out.reserve(40);
  appendFormatted(out, t, separator, withZone, utcAsZ);
  return out;
}

// A small cursor over the text being parsed.
struct Cursor {
  std::string_view text;
  size_t at = 0;

  bool done() const { return at == text.size(); }
  // Moves only on a match, so callers can try one character after another at the same place.
  bool take(char c) {
    if (at < text.size() && text[at] == c) return ++at, true;
    return false;
  }
  // Needs exactly `count` digits. On failure the cursor stays where it was, but the value may
  // already be overwritten.
  bool digits(size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
      char c = text[at + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    at += count;
    return true;
  }
};

enum class Form { kStored, kRfc3339 };

std::optional<Time> parse(std::string_view text, Form form) {
  Cursor in{text};
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!in.digits(4, year) || !in.take('-') || !in.digits(2, month) || !in.take('-') ||
      !in.digits(2, day))
    return std::nullopt;
  // Must come before the date is turned into a day count below, which is only meaningful for a
  // date that exists.
  if (!isValidCivilDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day)))
    return std::nullopt;
  int32_t nanos = 0;
  int32_t offset = 0;
  bool hasTime = false;
  if (!in.done()) {
    bool separated = form == Form::kRfc3339 ? in.take('T') : (in.take(' ') || in.take('T'));
    if (!separated || !in.digits(2, hour) || !in.take(':') || !in.digits(2, minute))
      return std::nullopt;
    hasTime = true;
    bool hasSeconds = in.take(':');
    if (hasSeconds) {
      if (!in.digits(2, second)) return std::nullopt;
      if (in.take('.')) {
        int digitCount = 0;
        while (!in.done() && in.text[in.at] >= '0' && in.text[in.at] <= '9') {
          // Digits past the ninth are consumed but cut off, not rounded; nine digits at most also
          // keep the number within int32_t.
          if (digitCount < 9) nanos = nanos * 10 + (in.text[in.at] - '0');
          ++digitCount, ++in.at;
        }
        if (digitCount == 0) return std::nullopt;
        // Scales to nanoseconds: ".5" has one digit, so 5 is multiplied by ten eight times.
        for (int i = digitCount; i < 9; ++i) nanos *= 10;
      }
    } else if (form == Form::kRfc3339) {
      return std::nullopt;
    }
    // Second 60 is refused, so a leap second does not parse.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (in.take('Z')) {
      offset = 0;
    } else if (!in.done()) {
      int sign = in.take('+') ? 1 : (in.take('-') ? -1 : 0);
      int offHours, offMinutes;
      if (sign == 0 || !in.digits(2, offHours) || !in.take(':') || !in.digits(2, offMinutes))
        return std::nullopt;
      if (offHours > 23 || offMinutes > 59) return std::nullopt;
      // The sign covers the minutes too: "-03:30" is -(10800 + 1800) = -12600.
      offset = sign * (offHours * 3600 + offMinutes * 60);
    } else if (form == Form::kRfc3339) {
      return std::nullopt;
    }
  }
  // Refuses text left over after the last field, and a bare date in the strict form.
  if (!in.done() || (form == Form::kRfc3339 && !hasTime)) return std::nullopt;
  auto date =
      year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                     std::chrono::day{static_cast<unsigned>(day)}};
  // Widened to 64 bits before multiplying, since the seconds of far dates do not fit in 32. The
  // offset then comes off: 08:30 at +08:00 is the instant 00:30 UTC.
  int64_t local = static_cast<int64_t>(sys_days{date}.time_since_epoch().count()) * 86400 +
                  hour * 3600 + minute * 60 + second;
  return Time{local - offset, nanos, offset};
}

}  // namespace

Time Time::now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Rounds down rather than toward zero, so the remainder is never negative and fits the range of
  // nanos.
  auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return localFromUnix(seconds.count(), static_cast<int32_t>(nanos.count()));
}

Time Time::localFromUnix(int64_t unixSeconds, int32_t nanos) {
  return Time{unixSeconds, nanos, localOffsetAt(unixSeconds)};
}

std::string formatStored(const Time& t) {
  return format(t, ' ', true, false);
}
std::string formatRfc3339(const Time& t) {
  return format(t, 'T', true, true);
}
void appendRfc3339(std::string& out, const Time& t) {
  appendFormatted(out, t, 'T', true, true);
}
std::string formatPlain(const Time& t) {
  return format(t, ' ', false, false);
}

std::optional<Time> parseStored(std::string_view text) {
  return parse(text, Form::kStored);
}
std::optional<Time> parseRfc3339(std::string_view text) {
  return parse(text, Form::kRfc3339);
}

// The copying path may only be taken when it gives the same bytes as parsing and formatting would.
// Everything is therefore checked before the first byte goes to `out`.
char* writeRfc3339FromStored(char* out, std::string_view text) {
  // YYYY-MM-DD hh:mm:ss, an optional fraction without trailing zeros, and
  // a ±hh:mm offset: written back unchanged but for the "T" and "Z".
  Cursor in{text};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int offHours = 0, offMinutes = 0;
  const bool dateAndTime = in.digits(4, year) && in.take('-') && in.digits(2, month) &&
                           in.take('-') && in.digits(2, day) && in.take(' ') &&
                           in.digits(2, hour) && in.take(':') && in.digits(2, minute) &&
                           in.take(':') && in.digits(2, second);
  const size_t fractionAt = in.at;
  size_t fractionDigits = 0;
  if (dateAndTime && in.take('.'))
    while (!in.done() && in.text[in.at] >= '0' && in.text[in.at] <= '9') ++fractionDigits, ++in.at;
  const size_t zoneAt = in.at;
  // A fraction is either absent or has one to nine digits, the last not zero. "05.50" fails here,
  // because the formatter would shorten it to "05.5". The digit count is tested first, so a lone
  // "." fails too.
  const bool fractionOk = in.at == fractionAt ||
                          (fractionDigits >= 1 && fractionDigits <= 9 && text[zoneAt - 1] != '0');
  const bool zoneOk = (in.take('+') || in.take('-')) && in.digits(2, offHours) && in.take(':') &&
                      in.digits(2, offMinutes) && in.done();
  if (!dateAndTime || !fractionOk || !zoneOk || hour > 23 || minute > 59 || second > 59 ||
      offHours > 23 || offMinutes > 59 ||
      !isValidCivilDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) {
    // Takes the looser texts that parseStored accepts, such as a bare date, and those that are no
    // time, which come out as 0001-01-01T00:00:00Z.
    const std::string formatted = formatRfc3339(parseStored(text).value_or(Time{}));
    return std::copy(formatted.begin(), formatted.end(), out);
  }
  out = std::copy_n(text.data(), 10, out);
  *out++ = 'T';
  // Index 10 is the blank that "T" replaced; from 11 up to the zone come the clock time and the
  // fraction.
  out = std::copy(text.data() + 11, text.data() + zoneAt, out);
  // Tests the numbers, not the sign, so "-00:00" becomes Z just like "+00:00".
  if (offHours == 0 && offMinutes == 0) {
    *out++ = 'Z';
    return out;
  }
  return std::copy(text.data() + zoneAt, text.data() + text.size(), out);
}

bool isValidCivilDate(int year, unsigned month, unsigned day) {
  // Keeps the year to what four digits can hold; ok() then knows month lengths and leap years,
  // passing 2024-02-29 and refusing 2023-02-29.
  if (year < 1 || year > 9999) return false;
  return year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}
      .ok();
}

// Expects a date that exists. For 1 March 2024 the difference is 31 + 29 = 60 days, so the result
// is 61.
unsigned dayOfYear(const CivilDate& date) {
  auto ymd = year_month_day{std::chrono::year{date.year}, std::chrono::month{date.month},
                            std::chrono::day{date.day}};
  auto first =
      year_month_day{std::chrono::year{date.year}, std::chrono::January, std::chrono::day{1}};
  return static_cast<unsigned>((sys_days{ymd} - sys_days{first}).count() + 1);
}

std::string localClockText(const char* strftimeFormat) {
  std::tm local = platform::localCalendar(std::time(nullptr));
  char text[64];
  // strftime gives 0 when the text and its terminator do not fit in the buffer, and the result is
  // then empty.
  size_t n = std::strftime(text, sizeof text, strftimeFormat, &local);
  return std::string(text, n);
}

CivilDate dateOf(const Time& t) {
  Civil c = civilOf(t);
  return {static_cast<int>(c.date.year()), static_cast<unsigned>(c.date.month()),
          static_cast<unsigned>(c.date.day())};
}

CivilDate localToday() {
  return dateOf(Time::now());
}

std::string formatDuration(std::chrono::nanoseconds duration) {
  int64_t count = duration.count();
  std::string sign = count < 0 ? "-" : "";
  // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it
  // directly would overflow.
  uint64_t ns = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  // Whole units, then the fraction of `digits` digits without trailing zeros.
  auto withFraction = [](uint64_t value, int digits) {
    uint64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    std::string text = std::to_string(value / scale);
    if (uint64_t fraction = value % scale; fraction) {
      std::string part = std::to_string(fraction);
      // Restores the zeros that to_string loses: 1050 ns with 3 digits leaves 50, padded to "050"
      // and trimmed to "05", giving "1.05µs".
      part.insert(0, static_cast<size_t>(digits) - part.size(), '0');
      while (part.back() == '0') part.pop_back();
      text.append(".").append(part);
    }
    return text;
  };
  if (ns == 0) return "0s";
  if (ns < 1000) return sign + std::to_string(ns) + "ns";
  if (ns < 1000000) return sign + withFraction(ns, 3) + "µs";
  if (ns < 1000000000) return sign + withFraction(ns, 6) + "ms";
  uint64_t seconds = ns / 1000000000;
  // Joins the seconds within the minute with the nanoseconds, so one call writes both: 123.25 s
  // leaves "3.25s" here and gets "2m" put in front.
  std::string text = withFraction(seconds % 60 * 1000000000 + ns % 1000000000, 9) + "s";
  // Tests all the minutes, not those within the hour, so a full hour still shows them: "1h0m0s".
  if (uint64_t minutes = seconds / 60; minutes) {
    text.insert(0, std::to_string(minutes % 60) + "m");
    if (uint64_t hours = minutes / 60; hours) text.insert(0, std::to_string(hours) + "h");
  }
  return sign + text;
}

}  // namespace tf
