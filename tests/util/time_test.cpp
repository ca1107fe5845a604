/*
 * Checks the conversions between Time, a count of Unix seconds with nanoseconds and a zone offset,
 * and its stored, RFC 3339 and plain texts. Both directions are tested, as is the direct path from
 * stored text to RFC 3339, which must agree with parsing and formatting. Calendar and duration
 * helpers follow.
 */
#include "util/time.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// A default Time stands for year one, not for the Unix epoch, and prints without a fraction. Only
// the RFC 3339 form shortens a zero offset to Z.
TEST(Time, ZeroTimeIsYearOneUtc) {
  Time zero;
  EXPECT_TRUE(zero.isZero());
  EXPECT_EQ(formatRfc3339(zero), "0001-01-01T00:00:00Z");
  EXPECT_EQ(formatStored(zero), "0001-01-01 00:00:00+00:00");
}

TEST(Time, FormsDropTrailingZerosOfTheFraction) {
  // 2024-05-01 08:30:05.5 at +08:00 is 00:30:05.5 UTC.
  Time t{1714523405, 500000000, 8 * 3600};
  EXPECT_EQ(formatStored(t), "2024-05-01 08:30:05.5+08:00");
  EXPECT_EQ(formatRfc3339(t), "2024-05-01T08:30:05.5+08:00");
  EXPECT_EQ(formatPlain(t), "2024-05-01 08:30:05");
  // The offset moves only the printed clock, not the instant: 00:30:05 UTC less 5 h 30 min is
  // 19:00:05 on the day before.
  Time west{1714523405, 123456789, -(5 * 3600 + 30 * 60)};
  EXPECT_EQ(formatRfc3339(west), "2024-04-30T19:00:05.123456789-05:30");
  Time utc{1714523405, 0, 0};
  EXPECT_EQ(formatStored(utc), "2024-05-01 00:30:05+00:00");
  EXPECT_EQ(formatRfc3339(utc), "2024-05-01T00:30:05Z");
}

TEST(Time, StoredFormAcceptsTheUsualVariants) {
  struct Case {
    const char* text;
    int64_t unix;
    int32_t nanos;
    int32_t offset;
  } cases[] = {
      {"2024-05-01 08:30:05.5+08:00", 1714523405, 500000000, 28800},
      {"2024-05-01T08:30:05.5+08:00", 1714523405, 500000000, 28800},
      {"2024-05-01 00:30:05", 1714523405, 0, 0},
      {"2024-05-01 00:30", 1714523400, 0, 0},
      {"2024-05-01", 1714521600, 0, 0},
      {"2024-05-01T00:30:05Z", 1714523405, 0, 0},
      {"2024-05-01 00:30:05.123456789123-01:00", 1714527005, 123456789, -3600},
  };
  // A text without an offset counts as UTC, and missing time fields count as zero. In the last
  // case 00:30:05 at -01:00 is 01:30:05 UTC, hence 3600 seconds more than 1714523405, and the
  // digits after the ninth are cut off.
  for (const auto& c : cases) {
    auto t = parseStored(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->unixSeconds, c.unix) << c.text;
    EXPECT_EQ(t->nanos, c.nanos) << c.text;
    EXPECT_EQ(t->offsetSeconds, c.offset) << c.text;
  }
  // Covers a month and an hour out of range, 29 February in a common year, an offset without its
  // colon, and text left over after a complete time.
  for (const char* bad : {"", "yesterday", "2024-13-01", "2023-02-29", "2024-05-01 25:00:00",
                          "2024-05-01 08:30:05+0800", "2024-05-01 08:30:05 extra"})
    EXPECT_FALSE(parseStored(bad)) << bad;
}

// The shortcut from a stored text to the JSON form gives what the parse and
// the format give, for the stored form itself and everything else.
TEST(Time, StoredTextToJsonFormMatchesParseAndFormat) {
  // The list stays close to the exact stored form, since a shortcut could wrongly accept such near
  // misses: trailing zeros, ten fraction digits, impossible dates, full-width digits. Where the
  // parse fails, the expected text is that of the zero time.
  for (std::string_view text : {"2024-05-01 08:30:05.5+08:00",
                                "2024-05-01 08:30:05+00:00",
                                "2024-05-01 08:30:05-00:00",
                                "2024-05-01 08:30:05.123456789-05:30",
                                "2024-05-01 08:30:05.50+08:00",
                                "2024-05-01 08:30:05.1234567891+08:00",
                                "2024-05-01 08:30:05.+08:00",
                                "0001-01-01 00:00:00+08:00",
                                "0000-01-01 00:00:00+00:00",
                                "9999-12-31 23:59:59+14:00",
                                "2024-02-30 08:30:05+08:00",
                                "2024-05-01 24:00:00+08:00",
                                "2024-05-01 08:60:05+08:00",
                                "2024-05-01 08:30:60+08:00",
                                "2024-05-01 08:30:05+08:60",
                                "2024-05-01 08:30:05+99:59",
                                "2024-05-01T08:30:05+08:00",
                                "2024-05-01 08:30:05Z",
                                "2024-05-01 08:30:05",
                                "2024-05-01 08:30",
                                "2024-05-01",
                                "2024-05-01 08:30:05+08:00 ",
                                "2024-05-01 08:30:05+0800",
                                "",
                                "garbage",
                                "２０２４-05-01 08:30:05+08:00"}) {
    // The writer fills a buffer sized ahead from the input length and returns the end of what it
    // wrote, which gives the final size.
    std::string fast(rfc3339FromStoredRoom(text.size()), '\0');
    fast.resize(static_cast<size_t>(writeRfc3339FromStored(fast.data(), text) - fast.data()));
    EXPECT_EQ(fast, formatRfc3339(parseStored(text).value_or(Time{}))) << text;
  }
}

TEST(Time, StoredAndJsonFormsRoundTrip) {
  Time now = Time::now();
  EXPECT_EQ(parseStored(formatStored(now)), now);
  EXPECT_EQ(parseRfc3339(formatRfc3339(now)), now);
  EXPECT_EQ(parseStored(formatStored(Time{})), Time{});
  // The RFC 3339 parser is stricter than the stored one: it requires both the T and a zone.
  EXPECT_FALSE(parseRfc3339("2024-05-01 08:30:05Z"));
  EXPECT_FALSE(parseRfc3339("2024-05-01T08:30:05"));
}

TEST(Time, CalendarHelpers) {
  EXPECT_TRUE(isValidCivilDate(2000, 2, 29));
  EXPECT_FALSE(isValidCivilDate(1999, 2, 29));
  EXPECT_FALSE(isValidCivilDate(2024, 4, 31));
  // 31 + 28 + 1 = 60 in a common year; 2000 is divisible by 400, so it is a leap year and gives
  // 61.
  EXPECT_EQ(dayOfYear({2025, 3, 1}), 60u);
  EXPECT_EQ(dayOfYear({2000, 3, 1}), 61u);
  EXPECT_EQ(dayOfYear({2024, 1, 1}), 1u);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// Below a second the largest fitting unit is used; above, minutes and hours are split off, so
// 123.25 s becomes 2m3.25s. Once hours appear, zero minutes and seconds are still written.
TEST(Time, DurationsInShortNotation) {
  using namespace std::chrono;
  struct Case {
    nanoseconds duration;
    const char* text;
  } cases[] = {
      {0ns, "0s"},           {999ns, "999ns"},          {1500ns, "1.5µs"},
      {850ms, "850ms"},      {1234567ns, "1.234567ms"}, {1500ms, "1.5s"},
      {123250ms, "2m3.25s"}, {3600s, "1h0m0s"},         {-2s, "-2s"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.duration), c.text);
}

}  // namespace
}  // namespace tf
