// A cell's number as decimal digits, read from the value text of the sheet
// without a detour through binary floating point, so that rounding to the
// places of a number format rounds the decimal text the way a spreadsheet
// shows it (half away from zero: 2.5 gives 3, 1.005 gives 1.01), and long
// whole numbers never turn into exponents.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tf::xlsx {

class Decimal {
 public:
  // Parses "-12.5", "3.2090119880818E+17", "1e-10" and the like. Anything
  // else (blanks, "inf", hexadecimal, exponents beyond +-400) is no number.
  static std::optional<Decimal> parse(std::string_view text);

  bool negative() const { return negative_; }
  bool isZero() const { return digits_.empty(); }
  void setNegative(bool negative) { negative_ = negative && !isZero(); }

  // Number of digits before the decimal point (0 or less for values below 1).
  int pointPosition() const { return point_; }
  // Significant digits without leading or trailing zeros ("" for zero).
  const std::string& digits() const { return digits_; }
  // Whether digits remain after the decimal point.
  bool hasFraction() const { return static_cast<int>(digits_.size()) > point_; }

  // Multiplies by 10^n.
  void shift(int n);
  // Rounds half away from zero to `places` digits after the point.
  void roundToPlaces(int places);
  // Rounds half away from zero to `count` significant digits.
  void roundToSignificant(int count);

  // The digits before the point without leading zeros ("" below 1).
  std::string integerDigits() const;
  // The first `places` digits after the point, zero-padded.
  std::string fractionDigits(int places) const;

 private:
  void roundAtDigit(int keep);

  bool negative_ = false;
  std::string digits_;
  int point_ = 0;
};

}  // namespace tf::xlsx
