// Number format codes of sheet cells ("0.00", "#,##0", "0%", "yyyy-mm-dd",
// "[<=9999999]###-####;(###) ###-####", "0;[Red]-0;\"zero\";@"), compiled
// once per style and applied to many cells, giving the text the sheet shows.
//
// What it does not draw: colours, column-width effects and fill characters.
// Blanks that only pad a number (from "_x" or "?") are trimmed from both ends
// of the result, since they are alignment, not text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tf::xlsx {

class NumberFormat {
 public:
  // Compiles a format code; every code compiles, and what is not understood
  // is shown as written.
  explicit NumberFormat(std::string_view code = "General");

  // Sets `out` to the text shown for a number cell whose value text is
  // `value` ("42", "0.1", "3.2090119880818E+17"). A value that is no number
  // is shown as written.
  void formatNumber(std::string_view value, bool date1904, std::string& out) const;
  // Sets `out` to the text shown for a text cell (the format's text section).
  void formatText(std::string_view text, std::string& out) const;

  // Whether this is the plain General format.
  bool isGeneral() const { return plainGeneral_; }

  enum class TokenKind : uint8_t {
    Literal,
    Digit,
    Point,
    Comma,
    Percent,
    Exponent,
    Slash,
    General,
    Text,
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    SubSecond,
    AmPm,
    ElapsedHour,
    ElapsedMinute,
    ElapsedSecond,
    WeekdayChinese,
  };
  struct Token {
    TokenKind kind;
    char ch = 0;    // the placeholder ('0', '#', '?'), exponent sign, AM/PM case
    int count = 0;  // letters in a date part ("yyyy" is 4)
    std::string text;
  };
  enum class SectionType : uint8_t { Number, Fraction, Date, General, Text, Literal };
  struct Section {
    std::vector<Token> tokens;
    SectionType type = SectionType::Literal;
    std::string conditionOp;  // "<", "<=", ">", ">=", "=", "<>" or none
    double conditionValue = 0;
    bool thousands = false, exponent = false, engineering = false, hour12 = false;
    int percent = 0, scale = 0;  // scale: powers of 1000 divided by trailing commas
    int intCount = 0, fracCount = 0, expCount = 0, subsecondDigits = 0;
    std::string fracPlaceholders;
    // Fractions: placeholders of the numerator and denominator, or a fixed
    // denominator ("?/8").
    int numCount = 0, denCount = 0, fixedDenominator = 0;
  };

 private:
  const Section* pickSection(double x, bool& showMinus) const;

  std::vector<Section> sections_;
  int numberSections_ = 0;
  int textSection_ = -1;
  bool plainGeneral_ = false;
};

// The code of a built-in format number, or an empty view for a number
// without one. Locale-dependent numbers follow a Chinese desktop, except the
// short date (14) and date-time (22), which give ISO dates ("1988-08-18").
std::string_view builtinFormatCode(int id);

}  // namespace tf::xlsx
