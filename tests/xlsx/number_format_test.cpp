/*
 * Runs format codes and stored values through NumberFormat and compares the text it gives with
 * what a sheet shows. Tables of cases drive formatNumber, or formatText for text cells, so a new
 * case is a new row. Fractions are checked a second way, closestFraction against an exhaustive
 * search. Malformed and randomly joined codes have no expected text, so for them just the size or
 * the UTF-8 validity of the result is checked. The random generators have fixed seeds, so a
 * failure comes back on the next run of the same build.
 */
#include "xlsx/number_format.h"

#include <gtest/gtest.h>

#include <random>

#include "util/strings.h"
#include "xlsx/number_format_internal.h"

namespace tf::xlsx {
namespace {

// The views point at string literals, so a case owns nothing and can be copied freely.
struct Case {
  std::string_view code;
  std::string_view value;
  std::string_view shown;
  // Has a default so that rows of the 1900 system can leave it out.
  bool date1904 = false;
};

// Format code and value text as a sheet stores them, and the text the sheet
// shows.
const Case kNumberCases[] = {
    // General: whole numbers without exponent or ".0", 15 significant
    // digits as spreadsheets keep them.
    {"General", "42", "42"},
    {"General", "13812345678", "13812345678"},
    {"General", "320901198808180011", "320901198808180000"},
    {"General", "320901198808180030", "320901198808180000"},
    {"General", "3.2090119880818E+17", "320901198808180000"},
    {"General", "-123456789012345678", "-123456789012346000"},
    {"General", "1.0", "1"},
    {"General", "2.5e3", "2500"},
    {"General", "-1.5", "-1.5"},
    {"General", "0.30000000000000004", "0.3"},
    {"General", "0.1", "0.1"},
    {"General", "1E-10", "1E-10"},
    {"General", "1.23456789012345678E+25", "1.23456789012346E+25"},
    {"General", "0", "0"},
    {"General", "not a number", "not a number"},
    {"General\" kg\"", "5", "5 kg"},
    {"@", "42", "42"},
    // Whole-number and decimal placeholders, rounding half away from zero.
    {"0", "320901198808180011", "320901198808180000"},
    {"0", "3.2090119880818E+17", "320901198808180000"},
    {"0", "2.5", "3"},
    {"0", "-2.5", "-3"},
    {"00000", "42", "00042"},
    {"0.00", "2.5", "2.50"},
    {"0.00", "1.005", "1.01"},
    {"0.00", "1.0049999999999999", "1.01"},
    {"0.00", "0", "0.00"},
    {"#.##", "0.5", ".5"},
    {"0.0#", "1.5", "1.5"},
    {"0.0#", "1.234", "1.23"},
    {"0.", "5", "5."},
    // Thousands separators and scaling.
    {"#,##0", "1234567", "1,234,567"},
    {"#,##0", "0", "0"},
    {"#,##0", "999", "999"},
    {"#,##0.00", "-1234.5", "-1,234.50"},
    {"#,##0,", "1234567", "1,235"},
    {"0.0,,", "12345678", "12.3"},
    // Percentages and exponents.
    {"0%", "0.256", "26%"},
    {"0.00%", "0.12345", "12.35%"},
    {"0%", "-0.5", "-50%"},
    {"0.00E+00", "12345", "1.23E+04"},
    {"0.00E+00", "0.00012", "1.20E-04"},
    {"0.00E+00", "99999", "1.00E+05"},
    {"0.00E+00", "0", "0.00E+00"},
    {"##0.0E+0", "12345", "12.3E+3"},
    // Literals between digits, sections, conditions, currencies, padding.
    {"000-0000", "5551234", "555-1234"},
    {"[<=9999999]###-####;(###) ###-####", "5551234", "555-1234"},
    {"[<=9999999]###-####;(###) ###-####", "2125551234", "(212) 555-1234"},
    {"0;(0)", "-5", "(5)"},
    {"0;-0;\"zero\"", "0", "zero"},
    {"0.00;[Red]-0.00", "-1.5", "-1.50"},
    {"[Blue]0.00", "1", "1.00"},
    {"0.00_);(0.00)", "1.5", "1.50"},
    {"\"$\"#,##0.00", "1234.5", "$1,234.50"},
    {"[$¥-804]#,##0.00", "1234.5", "¥1,234.50"},
    {"#,##0.00\\ \"kg\"", "12.5", "12.50 kg"},
    {"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ", "1234", "1,234"},
    {"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ", "0", "-"},
    {"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ", "-1234", "-1,234"},
    // Fractions.
    {"# ?/?", "1.5", "1 1/2"},
    {"# ?/?", "0.5", "1/2"},
    {"# ?/?", "3", "3"},
    {"?/4", "0.75", "3/4"},
    {"# ?/8", "2.625", "2 5/8"},
    {"# ?\?/??", "0.3333333", "1/3"},
    {"# ???\?/???\?", "3.14159265358979", "3   16/113"},
    {"???\?/???\?", "0.1234567890123", "10/81"},
    {"# ???\?/???\?", "0.00001", "0"},
    {"# ?\?/??", "0.99999", "1"},
    // Dates and times in the 1900 system.
    {"yyyy-mm-dd", "32373", "1988-08-18"},
    {"yyyy/m/d", "45351", "2024/2/29"},
    {"d-mmm-yy", "45000", "15-Mar-23"},
    {"mmmm d, yyyy", "45000", "March 15, 2023"},
    {"ddd dddd mmmmm", "45000", "Wed Wednesday M"},
    {"yyyy-mm-dd hh:mm:ss", "45000.5", "2023-03-15 12:00:00"},
    {"yyyy-mm", "45000", "2023-03"},
    {"h:mm", "0.5104166667", "12:15"},
    {"h:mm AM/PM", "0.75", "6:00 PM"},
    {"h:mm:ss a/p", "0.25", "6:00:00 a"},
    {"hh:mm:ss", "0.99999999", "00:00:00"},
    {"[h]:mm:ss", "1.5", "36:00:00"},
    {"[mm]:ss", "0.0625", "90:00"},
    {"mm:ss.0", "0.000011574", "00:01.0"},
    {"yyyy\"年\"m\"月\"d\"日\"", "45000", "2023年3月15日"},
    {"上午/下午h\"时\"mm\"分\"", "0.75", "下午6时00分"},
    {"aaaa", "45000", "星期三"},
    {"[$-409]yyyy-mm-dd", "45000", "2023-03-15"},
    {"yyyy-mm-dd", "1", "1900-01-01"},
    {"yyyy-mm-dd", "60", "1900-02-29"},
    {"yyyy-mm-dd", "61", "1900-03-01"},
    {"yyyy-mm-dd", "0", "1900-01-00"},
    {"yyyy-mm-dd", "-1", "-1"},
    // The 1904 system.
    {"yyyy-mm-dd", "0", "1904-01-01", true},
    {"yyyy-mm-dd", "30911", "1988-08-18", true},
};

TEST(NumberFormat, ShowsNumbersAsTheSheetDoes) {
  for (const auto& c : kNumberCases) {
    std::string shown;
    // The date system belongs to the call, not to the format: serial 0 under yyyy-mm-dd gives
    // 1900-01-00 in the 1900 system and 1904-01-01 in the 1904 one. The two are 1462 days apart,
    // so 32373 and 30911 both show 1988-08-18.
    NumberFormat(c.code).formatNumber(c.value, c.date1904, shown);
    // EXPECT lets the remaining rows run after a mismatch, and the message names the row, as the
    // loop gives no other hint which one failed.
    EXPECT_EQ(shown, c.shown) << c.code << " with " << c.value;
  }
}

TEST(NumberFormat, BuiltInFormats) {
  struct BuiltIn {
    int id;
    std::string_view value, shown;
  };
  const BuiltIn cases[] = {
      {0, "320901198808180011", "320901198808180000"},
      {1, "13812345678", "13812345678"},
      {2, "3.14159", "3.14"},
      {3, "1234567", "1,234,567"},
      {4, "1234.5", "1,234.50"},
      {9, "0.5", "50%"},
      {10, "0.125", "12.50%"},
      {11, "12345", "1.23E+04"},
      {14, "32373", "1988-08-18"},
      {20, "0.75", "18:00"},
      {21, "0.75", "18:00:00"},
      {22, "45000.75", "2023-03-15 18:00"},
      {31, "45000", "2023年3月15日"},
      {46, "1.25", "30:00:00"},
      {49, "42", "42"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The id is turned into a code first and then handled as any code from a file. Id 46 counts
    // hours past a full day, so 1.25 days show as 30:00:00, where id 21 shows the time of day.
    NumberFormat(builtinFormatCode(c.id)).formatNumber(c.value, false, shown);
    EXPECT_EQ(shown, c.shown) << "built-in " << c.id;
  }
  // Ids from 164 on belong to formats that a workbook defines itself, so there is no built-in code
  // and the result is empty.
  EXPECT_TRUE(builtinFormatCode(164).empty());
}

TEST(NumberFormat, TextCellsUseTheTextSection) {
  const Case cases[] = {
      {"General", "abc", "abc"},
      {"@", " spaced ", " spaced "},
      {"0.00", "abc", "abc"},
      {"0;-0;0;\"Name: \"@", "Bob", "Name: Bob"},
      {"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ", "Bob", "Bob"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // In a code with four sections the last one is for text, and @ in it stands for the cell's
    // text, so Bob becomes "Name: Bob". A code with number sections alone, such as 0.00, leaves
    // the text as it is.
    NumberFormat(c.code).formatText(c.value, shown);
    EXPECT_EQ(shown, c.shown) << c.code;
  }
}

TEST(NumberFormat, OddCodesStillGiveText) {
  // Codes that are empty or stop in the middle of a construct: an open bracket or quote, an
  // exponent without digits, a backslash, underscore or star with nothing after it.
  for (std::string_view code :
       {"", ";;;", "[", "\"unclosed", "0.00E+", "#/", "[>", "\\", "_", "*"}) {
    std::string shown;
    NumberFormat(code).formatNumber("12.5", false, shown);
    SCOPED_TRACE(code);
    // A bound on the length is enough here: it catches padding or digits that run away without
    // fixing what an odd code must show.
    EXPECT_LE(shown.size(), 32u);
  }
}

// The closest fraction by trying every denominator in turn.
std::pair<int64_t, int64_t> closestBySearch(double x, int64_t maxDenominator) {
  int64_t num = 0, den = 1;
  // Larger than any first error: with denominator 1 the nearest whole number is at most 0.5 away,
  // so the first round always sets num and den.
  double best = 2;
  for (int64_t d = 1; d <= maxDenominator; ++d) {
    // For a given denominator the rounded numerator is the nearest one, so no other needs trying.
    // Halves go away from zero: 0.5 with bound 1 gives 1/1, not 0/1.
    int64_t n = std::llround(x * static_cast<double>(d));
    double err = std::fabs(x - static_cast<double>(n) / static_cast<double>(d));
    // A later denominator must be better by more than rounding noise. Equal fractions therefore
    // keep the smallest denominator: 0.5 is taken as 1/2 at d = 2, and 2/4 at d = 4 has the same
    // error and is passed over.
    if (err < best - 1e-12) best = err, num = n, den = d;
  }
  return {num, den};
}

TEST(NumberFormat, FractionsAreTheClosestWithinTheDenominatorBound) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values = {0,    0.5, 0.25,   0.75,     1.0 / 3,           2.0 / 3, 0.999999,
                                1e-9, 0.1, 0.3333, 0.142857, 0.618033988749895, 0.9995,  0.00005};
  // Exact fractions and the points halfway between neighbours, where ties are likely. With n equal
  // to d the second value lies above 1, for example 1.5 for d = 1, so whole parts are covered too.
  for (int d = 1; d < 40; ++d)
    for (int n = 0; n <= d; ++n) {
      values.push_back(static_cast<double>(n) / d);
      values.push_back((n + 0.5) / d);  // halfway between two fractions
    }
  for (int i = 0; i < 1500; ++i) values.push_back(unit(random));
  // Bounds of nines match denominators of one to four digits, and bound 1 leaves whole numbers.
  // ASSERT stops at the first mismatch, as one wrong rule could fail for thousands of values.
  for (int64_t bound : {1, 9, 99, 999, 9999})
    for (double x : values)
      ASSERT_EQ(closestFraction(x, bound), closestBySearch(x, bound)) << x << " within " << bound;
}

TEST(NumberFormat, RandomCodesGiveValidText) {
  const std::string_view pieces[] = {
      "0", "#",       "?",  ".",         ",",   "%",     "E+",       "e-",    "/", ";",
      "@", "\"",      "\\", "_",         "*",   "[",     "]",        "<=",    ">", "=",
      "$", "-",       "y",  "m",         "d",   "h",     "s",        "AM/PM", "a", "b1",
      "g", "General", "年", "上午/下午", "[h]", "[Red]", "[$¥-804]", " ",     "8"};
  const std::string_view values[] = {"0",       "-1.5", "45000.75",           "1E+300",
                                     "-1E-300", "0.5",  "123456789012345678", "2958465.99999",
                                     "7"};
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string code;
    // Joins 1 to 12 pieces with nothing between them, so a lone quote or bracket can swallow the
    // pieces after it and a backslash can escape the next one.
    for (int n = 1 + random() % 12; n > 0; --n) code += pieces[random() % std::size(pieces)];
    NumberFormat format(code);
    std::string shown;
    for (auto value : values) {
      // Odd rounds use the 1904 system, even rounds the 1900 one, so both meet all kinds of codes.
      format.formatNumber(value, round % 2 == 1, shown);
      ASSERT_TRUE(isValidUtf8(shown)) << code << " with " << value;
      // The limit is wide because 1E+300 written out in full takes 301 digits before any
      // separators or literals.
      ASSERT_LT(shown.size(), 4096u) << code << " with " << value;
    }
    // The same format object now takes text of several bytes per character, so a cut inside a
    // character would show as invalid UTF-8.
    format.formatText("文本", shown);
    ASSERT_TRUE(isValidUtf8(shown)) << code;
  }
}

}  // namespace
}  // namespace tf::xlsx
