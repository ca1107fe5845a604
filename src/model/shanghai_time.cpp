/*
 * Turns wall-clock readings into instants that carry the zone's offset. Both public conversions
 * first reduce their input to wall time in milliseconds, counted as if the wall clock were UTC,
 * and fromWall makes the Time from that. The constructor decides once whether fromWall asks the
 * zone database or subtracts a fixed offset.
 */
#include "model/shanghai_time.h"

#include <date/tz.h>

#include <chrono>
#include <exception>

namespace tf {

namespace {

constexpr int32_t kFallbackOffset = 8 * 3600;

// A cursor over the text. A failed read leaves `at` where it was, so the error can quote the text
// from the element that did not fit.
struct Reader {
  std::string_view text;
  size_t at = 0;

  // Takes at most `max` digits and leaves the rest: "123" read as two digits gives 12, and the 3
  // then fails the next separator.
  bool digits(size_t min, size_t max, int& value) {
    size_t n = 0;
    value = 0;
    while (n < max && at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9')
      value = value * 10 + (text[at + n++] - '0');
    if (n < min) return false;
    at += n;
    return true;
  }
  bool take(char c) {
    if (at < text.size() && text[at] == c) return ++at, true;
    return false;
  }
};

}  // namespace

void useZoneDatabaseFolder(const std::string& folder) {
#if USE_OS_TZDB
  (void)folder;
#else
  date::set_install(folder);
#endif
}

ShanghaiZone::ShanghaiZone() {
  try {
    // locate_zone throws when the database cannot be loaded or lacks the name; both lead to the
    // fallback.
    zone_ = date::locate_zone("Asia/Shanghai");
  } catch (const std::exception&) {
    zone_ = nullptr;
  }
}

Time ShanghaiZone::fromWall(int64_t wallMilliseconds) const {
  using namespace std::chrono;
  date::local_time<milliseconds> wall{milliseconds{wallMilliseconds}};
  sys_time<milliseconds> instant;
  int32_t offset = kFallbackOffset;
  if (const auto* zone = static_cast<const date::time_zone*>(zone_)) {
    // A wall time that occurs twice takes the earlier instant, and a skipped one the instant of
    // the clock change; without the argument to_sys throws for both.
    instant = zone->to_sys(wall, date::choose::earliest);
    offset = static_cast<int32_t>(zone->get_info(floor<seconds>(instant)).offset.count());
  } else {
    instant = sys_time<milliseconds>{wall.time_since_epoch() - seconds(kFallbackOffset)};
  }
  auto since = instant.time_since_epoch();
  // Rounding down keeps the nanoseconds from going negative before 1970: -1500 ms becomes -2 s and
  // 500,000,000 ns.
  auto whole = floor<seconds>(since);
  return Time{whole.count(), static_cast<int32_t>((since - whole).count() * 1'000'000), offset};
}

Result<Time> ShanghaiZone::parseReadTime(std::string_view text) const {
  Reader r{text};
  int year, month, day, hour, minute, second, millis;
  auto cannot = [&](std::string_view element) {
    return fail("parsing time \"" + std::string(text) + "\" as \"YYYY-MM-DD_hh:mm:ss.mmm\": " +
                "cannot parse \"" + std::string(text.substr(std::min(r.at, text.size()))) +
                "\" as \"" + std::string(element) + "\"");
  };
  if (!r.digits(4, 4, year)) return cannot("YYYY");
  if (!r.take('-')) return cannot("-");
  if (!r.digits(2, 2, month)) return cannot("MM");
  if (!r.take('-')) return cannot("-");
  if (!r.digits(2, 2, day)) return cannot("DD");
  if (!r.take('_')) return cannot("_");
  if (!r.digits(1, 2, hour)) return cannot("hh");
  if (!r.take(':')) return cannot(":");
  if (!r.digits(2, 2, minute)) return cannot("mm");
  if (!r.take(':')) return cannot(":");
  if (!r.digits(2, 2, second)) return cannot("ss");
  if (!r.take('.')) return cannot(".mmm");
  if (!r.digits(3, 3, millis)) return cannot(".mmm");
  if (r.at != text.size())
    return fail("parsing time \"" + std::string(text) + "\": extra text: \"" +
                std::string(text.substr(r.at)) + "\"");
  if (month < 1 || month > 12)
    return fail("parsing time \"" + std::string(text) + "\": month out of range");
  // Must come before the day count below, which would let February 30 roll over into March.
  if (!isValidCivilDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day)))
    return fail("parsing time \"" + std::string(text) + "\": day out of range");
  if (hour > 23 || minute > 59 || second > 59)
    return fail("parsing time \"" + std::string(text) + "\": time out of range");
  // 2024-01-01_8:00:00.250 is day 19723, so 19723 * 86400 + 28800 = 1704096000 wall seconds;
  // fromWall takes off eight hours and gives 1704067200.
  auto days = date::local_days{date::year{year} / month / day}.time_since_epoch().count();
  return fromWall((static_cast<int64_t>(days) * 86400 + hour * 3600 + minute * 60 + second) * 1000 +
                  millis);
}

Time ShanghaiZone::wallClock(const Time& local) const {
  // Adding the time's own offset gives the digits its clock shows. The instant may change: 10:00
  // at offset 0 becomes 10:00 in the zone, which is 02:00 UTC.
  int64_t wallSeconds = local.unixSeconds + local.offsetSeconds;
  return fromWall(wallSeconds * 1000 + local.nanos / 1'000'000);
}

}  // namespace tf
