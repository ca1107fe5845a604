// Drawing a number with one compiled section of a number format: digit
// placeholders, grouping, scaling, exponents, fractions, dates and times.
#include "xlsx/number_format_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "xlsx/serial_date.h"

namespace tf::xlsx {

namespace {

using Kind = NumberFormat::TokenKind;
using Section = NumberFormat::Section;
using Type = NumberFormat::SectionType;

// The month tables are indexed by month - 1; the day tables start at Sunday, which is weekday 0.
constexpr const char* kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthLong[] = {"January",   "February", "March",    "April",
                                      "May",       "June",     "July",     "August",
                                      "September", "October",  "November", "December"};
constexpr const char* kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kDayLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
constexpr const char* kDayChinese[] = {"日", "一", "二", "三", "四", "五", "六"};

// `width` is a minimum and longer numbers are not cut: 7 with width 2 gives "07", 123 gives "123".
void appendPadded(std::string& out, int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out.append(digits);
}

// Integer digits into placeholders, right to left; digits beyond the
// placeholders go to the leftmost one.
class IntegerPlaceholders {
 public:
  // Keeps references to the section and the output, so both must outlive this object.
  IntegerPlaceholders(const Section& s, std::string digits, std::string& out)
      : s_(s), digits_(std::move(digits)), out_(out) {}

  // Must be called once for each integer placeholder, from left to right, so that literals between
  // them land in the right place: 13800138000 in "000-0000-0000" gives "138-0013-8000".
  void placeholder(char ch) {
    int places = s_.intCount, n = static_cast<int>(digits_.size());
    // `pos` is the place counted from the right, 0 being the units.
    int pos = places - 1 - next_++;
    // The leftmost placeholder first draws the surplus digits. "#,##0" has 4 places, so for
    // 1234567 it draws "1,23" and then its own "4,", and the others complete "1,234,567".
    if (pos == places - 1) {
      for (int i = 0; i < n - places; ++i) digit(digits_[i], n - 1 - i);
    }
    if (pos < n) {
      digit(digits_[n - 1 - pos], pos);
    } else if (ch == '0') {
      // Padding zeros go through digit() too and are grouped like real ones: 5 in "0,000" gives
      // "0,005".
      digit('0', pos);
    } else if (ch == '?') {
      out_ += ' ';
    }
  }

  // All digits at once, for sections without integer placeholders (".00").
  void all() {
    int n = static_cast<int>(digits_.size());
    for (int i = 0; i < n; ++i) digit(digits_[i], n - 1 - i);
  }

 private:
  void digit(char c, int pos) {
    out_ += c;
    // The comma follows a digit that has a multiple of three places to its right, so none comes
    // after the units.
    if (s_.thousands && pos > 0 && pos % 3 == 0) out_ += ',';
  }

  const Section& s_;
  std::string digits_;
  std::string& out_;
  int next_ = 0;
};

void renderNumber(const Section& s, Decimal v, std::string& out) {
  bool minus = v.negative();
  v.setNegative(false);
  // Must come before any rounding, so that the digits shown are the ones rounded. 0.256 in "0%"
  // becomes 25.6 and then "26%"; 12345678 in "0.0,," becomes 12.345678 and then "12.3".
  v.shift(2 * s.percent - 3 * s.scale);
  int exponent = 0;
  // Zero has no leading digit to place, so its exponent stays 0.
  if (s.exponent && !v.isZero()) {
    int step = s.engineering ? s.intCount : 1;
    int wholeDigits = s.intCount;
    // Starts from the unrounded value on each call, so trying a second exponent does not round
    // twice.
    auto mantissa = [&](int e) {
      Decimal m = v;
      m.shift(-e);
      m.roundToPlaces(s.fracCount);
      return m;
    };
    int p = v.pointPosition();
    if (s.engineering) {
      int e = p - 1;
      // Rounds the exponent down to a multiple of `step`. Integer division cuts toward zero, so
      // negative exponents are handled apart: with step 3, 12345 has e = 4 and gets 3, while
      // 0.00012 has e = -4 and gets -6, shown as 120E-6.
      exponent = (e >= 0 ? e / step : -((-e + step - 1) / step)) * step;
    } else {
      // Fills all the integer placeholders: 1234 in "0.00E+00" has p = 4, so the exponent is 3 and
      // the mantissa 1.23.
      exponent = p - wholeDigits;
    }
    Decimal m = mantissa(exponent);
    // Rounding can add a digit: 9.996 in "0.00E+00" becomes 10.00, so the exponent goes up to 1
    // and the result is "1.00E+01".
    if (m.pointPosition() > wholeDigits) m = mantissa(exponent += step);
    v = m;
  } else {
    v.roundToPlaces(s.fracCount);
  }
  // Tested after rounding, so -0.001 in "0.00" shows "0.00" without a minus.
  if (minus && !v.isZero()) out += '-';
  std::string fraction = v.fractionDigits(s.fracCount);
  // Finds the last fraction digit to draw. Trailing zeros are dropped at "#" and "?" but a "0"
  // placeholder stops the search: 1.5 in "0.0##" has the digits "500" and keeps only the "5".
  int lastShown = s.fracCount - 1;
  while (lastShown >= 0 && fraction[lastShown] == '0' && s.fracPlaceholders[lastShown] != '0')
    --lastShown;
  IntegerPlaceholders integer(s, v.integerDigits(), out);
  enum { Int, Frac, Exp } phase = Int;
  int fracIndex = 0;
  for (const auto& t : s.tokens) {
    switch (t.kind) {
      case Kind::Literal:
        out += t.text;
        break;
      case Kind::Percent:
        out += '%';
        break;
      case Kind::Point:
        // Without integer placeholders nothing has drawn the whole part yet, so it goes out here:
        // 12.5 in ".00" gives "12.50".
        if (s.intCount == 0) integer.all();
        out += '.';
        phase = Frac;
        break;
      case Kind::Digit:
        if (phase == Int) {
          integer.placeholder(t.ch);
        } else if (phase == Frac) {
          int k = fracIndex++;
          if (k <= lastShown) {
            out += fraction[k];
          } else if (t.ch == '?') {
            out += ' ';
          }
        }
        break;
      // Draws the whole exponent at once; the digit placeholders after it only set its least width
      // and draw nothing themselves.
      case Kind::Exponent: {
        if (phase == Int && s.intCount == 0) integer.all();
        phase = Exp;
        out += 'E';
        if (exponent < 0) {
          out += '-';
        } else if (t.ch == '+') {
          out += '+';
        }
        appendPadded(out, std::abs(exponent), s.expCount);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

std::pair<int64_t, int64_t> closestFraction(double x, int64_t maxDenominator) {
  // Walks the continued fraction of x: the closest fraction is the last
  // convergent within the bound or the largest semiconvergent after it.
  int64_t h0 = 1, k0 = 0, h1 = 0, k1 = 1;  // the convergents before the current one
  if (!(x >= 0) || maxDenominator < 1 || x >= 1e15) return {std::llround(x), 1};
  double y = x;
  double whole = std::floor(y);
  h1 = static_cast<int64_t>(whole);
  int64_t semiH = h1, semiK = 1;
  // For 0.14159 and a bound of 99, the first step gives 1/7. The next would need a step of 15, but
  // only 14 fit, which gives the semiconvergent 14/99; it is closer than 1/7 and wins.
  for (double rest = y - whole; rest > 0;) {
    y = 1 / rest;
    whole = std::floor(y);
    int64_t room = (maxDenominator - k0) / k1;  // the largest step that stays in bounds
    // Compared as doubles before the cast below, since a tiny `rest` makes `whole` too large for
    // int64_t. Passing this test also keeps the next denominator within the bound.
    if (!(whole < static_cast<double>(room + 1))) {
      // With no room for even one step, the semiconvergent stays equal to the current convergent.
      if (room > 0) semiH = h0 + room * h1, semiK = k0 + room * k1;
      break;
    }
    auto a = static_cast<int64_t>(whole);
    int64_t h2 = h0 + a * h1, k2 = k0 + a * k1;
    h0 = h1, k0 = k1, h1 = h2, k1 = k2;
    semiH = h1, semiK = k1;
    rest = y - whole;
  }
  // Of the two, the closer; the smaller denominator when they tie, with the
  // numerator rounded as a plain division would.
  auto error = [x](int64_t h, int64_t k) {
    return std::fabs(x - static_cast<double>(h) / static_cast<double>(k));
  };
  int64_t den = k1;
  double convergentError = error(h1, k1), semiError = error(semiH, semiK);
  // Errors within 1e-12 of each other count as equal, so rounding noise does not pick the larger
  // denominator.
  if (semiError < convergentError - 1e-12 || (semiError <= convergentError + 1e-12 && semiK < k1))
    den = semiK;
  return {std::llround(x * static_cast<double>(den)), den};
}

namespace {

// Needs a section that resolveFraction accepted, as the search for the slash below has no other
// end. The size comes from `x`, the sign from `value`.
void renderFraction(const Section& s, const Decimal& value, double x, std::string& out) {
  double v = std::fabs(x) * std::pow(100.0, s.percent);
  if (v >= 1e15) {
    appendGeneral(value, out);
    return;
  }
  bool hasInt = s.intCount > 0;
  // Without integer placeholders the whole part stays in the fraction: 2.5 in "?/?" gives "5/2".
  double whole = hasInt ? std::floor(v) : 0;
  double f = v - whole;
  int64_t num = 0, den = 1;
  if (s.fixedDenominator > 0) {
    den = s.fixedDenominator;
    // A fixed denominator is not reduced: 0.5 in "# ?/8" gives "4/8".
    num = std::llround(f * static_cast<double>(den));
  } else {
    int64_t maxDen = 1;
    // Two placeholders allow denominators up to 99; from four on the bound is 9999.
    for (int i = 0; i < std::min(s.denCount, 4); ++i) maxDen *= 10;
    std::tie(num, den) = closestFraction(f, maxDen - 1);
  }
  // A fraction that rounds up to one is carried: 2.96 in "# ?/?" finds 1/1 and shows "3".
  if (hasInt && num == den) whole += 1, num = 0;
  // Comes before the sign is drawn, so -0.01 in "# ?/?" shows "0".
  if (num == 0 && whole == 0) {
    out += '0';
    return;
  }
  if (value.negative()) out += '-';
  size_t slash = 0;
  while (!(s.tokens[slash].kind == Kind::Slash && slash > 0 &&
           s.tokens[slash - 1].kind == Kind::Digit))
    ++slash;
  size_t numStart = slash - s.numCount;
  size_t lastIntDigit = 0;
  for (size_t k = 0; k < numStart; ++k)
    if (s.tokens[k].kind == Kind::Digit) lastIntDigit = k;
  // Left empty for a zero whole part, so "#" draws nothing and "0" draws its zero: 0.5 gives "1/2"
  // in "# ?/?" after trimming, but "0 1/2" in "0 ?/?".
  std::string wholeDigits = whole > 0 ? std::to_string(static_cast<int64_t>(whole)) : "";
  IntegerPlaceholders integer(s, wholeDigits, out);
  std::string numText = std::to_string(num), denText = std::to_string(den);
  int denLeft = s.denCount;
  for (size_t k = 0; k < s.tokens.size(); ++k) {
    const auto& t = s.tokens[k];
    // Covers everything after the last integer digit up to the end of the denominator, so a whole
    // number also loses the blank before its fraction.
    bool fractionPart = k > lastIntDigit && k <= slash + s.denCount;
    if (num == 0 && hasInt && fractionPart) continue;
    if (k < numStart) {
      if (t.kind == Kind::Digit) integer.placeholder(t.ch);
      if (t.kind == Kind::Literal) out += t.text;
    } else if (k == numStart) {
      char ch = t.ch;
      int pad = s.numCount - static_cast<int>(numText.size());
      if (pad > 0 && ch != '#') out.append(pad, ch == '0' ? '0' : ' ');
      out += numText;
    } else if (k == slash) {
      out += '/';
      // The layout step removed the fixed digits from the tokens, so they are drawn together with
      // the slash.
      if (s.fixedDenominator > 0) out += denText;
    } else if (k > slash && t.kind == Kind::Digit && denLeft > 0) {
      // The first denominator placeholder draws it whole and the others only count down. Padding
      // goes on the right, which keeps the slashes of a column in line.
      if (denLeft-- == s.denCount) {
        out += denText;
        int pad = s.denCount - static_cast<int>(denText.size());
        if (pad > 0 && t.ch == '?') out.append(pad, ' ');
      }
    } else if (k > slash && t.kind == Kind::Literal) {
      out += t.text;
    } else if (t.kind == Kind::Percent) {
      out += '%';
    }
  }
}

void renderDate(const Section& s, const DateTimeParts& p, std::string& out) {
  // Midnight and noon both show as 12, and 13 as 1. One AM/PM mark anywhere in the section
  // switches all its hours.
  int hour = s.hour12 ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
  for (const auto& t : s.tokens) {
    switch (t.kind) {
      case Kind::Literal:
        out += t.text;
        break;
      case Kind::Year:
        if (t.count <= 2) {
          appendPadded(out, p.year % 100, 2);
        } else {
          appendPadded(out, p.year, 4);
        }
        break;
      case Kind::Month:
        if (t.count <= 2) {
          appendPadded(out, p.month, t.count);
        } else if (t.count == 3) {
          out += kMonthShort[p.month - 1];
        } else if (t.count == 4) {
          out += kMonthLong[p.month - 1];
        } else {
          // Five or more letters give just the initial: "mmmmm" shows March as "M".
          out += kMonthShort[p.month - 1][0];
        }
        break;
      case Kind::Day:
        if (t.count <= 2) {
          appendPadded(out, p.day, t.count);
        } else {
          out += (t.count == 3 ? kDayShort : kDayLong)[p.weekday];
        }
        break;
      case Kind::WeekdayChinese:
        // "aaa" gives "三", "aaaa" gives "星期三".
        if (t.count > 3) out += "星期";
        out += kDayChinese[p.weekday];
        break;
      case Kind::Hour:
        appendPadded(out, hour, std::min(t.count, 2));
        break;
      case Kind::Minute:
        appendPadded(out, p.minute, std::min(t.count, 2));
        break;
      case Kind::Second:
        appendPadded(out, p.second, std::min(t.count, 2));
        break;
      case Kind::SubSecond: {
        std::string digits;
        // Padding to the section's digits first keeps leading zeros: 45 with 3 digits is "045".
        // The token's own length then cuts it or fills it with zeros, so ".0000" shows ".0450".
        appendPadded(digits, p.subsecond, s.subsecondDigits);
        digits.resize(t.count, '0');
        out += '.';
        out += digits;
        break;
      }
      case Kind::AmPm: {
        // Uses the 24-hour value, as `hour` may already be reduced to 12 hours.
        bool pm = p.hour >= 12;
        if (t.count == 2) {
          out += pm ? "下午" : "上午";
        } else {
          std::string mark = pm ? "PM" : "AM";
          if (t.count == 3) mark.resize(1);
          // The mark may already be cut to one letter, so a value other than "AM" or "PM" means
          // the short form.
          if (t.ch == 'a') mark = mark == "AM" ? "am" : mark == "PM" ? "pm" : pm ? "p" : "a";
          out += mark;
        }
        break;
      }
      case Kind::ElapsedHour:
        // Elapsed parts do not wrap at a day: 129600 seconds in "[h]" gives "36".
        appendPadded(out, p.totalSeconds / 3600, t.count);
        break;
      case Kind::ElapsedMinute:
        appendPadded(out, p.totalSeconds / 60, t.count);
        break;
      case Kind::ElapsedSecond:
        appendPadded(out, p.totalSeconds, t.count);
        break;
      // The layout step leaves the number signs of a date section as they are, so from here on
      // they are drawn as typed, such as the slashes of "yyyy/mm/dd".
      case Kind::Digit:
        out += t.ch;
        break;
      case Kind::Point:
        out += '.';
        break;
      case Kind::Comma:
        out += ',';
        break;
      case Kind::Percent:
        out += '%';
        break;
      case Kind::Slash:
        out += '/';
        break;
      default:
        break;
    }
  }
}

}  // namespace

void appendGeneral(const Decimal& value, std::string& out) {
  Decimal d = value;
  // Hides the noise of binary arithmetic: 0.30000000000000004 shows as "0.3".
  d.roundToSignificant(15);
  if (d.isZero()) {
    out += '0';
    return;
  }
  if (d.negative()) out += '-';
  int p = d.pointPosition();
  // `p` is where the point falls among the digits. 1.5E-10 has p = -9 and takes the exponent form,
  // while 1.5E-9 has p = -8 and is written out.
  if (p > 21 || p < -8) {
    const std::string& m = d.digits();
    int e = d.pointPosition() - 1;
    out += m[0];
    // A single digit gets no point: "1E+22".
    if (m.size() > 1) out.append(".").append(m, 1);
    out += e < 0 ? "E-" : "E+";
    appendPadded(out, std::abs(e), 2);
    return;
  }
  std::string integer = d.integerDigits();
  out += integer.empty() ? "0" : integer;
  if (d.hasFraction()) {
    // The digits after the point, leading zeros included: 12.345 has 5 digits and p = 2, so 3
    // places; 0.05 has 1 digit and p = -1, so 2 places.
    int places = static_cast<int>(d.digits().size()) - p;
    out += '.';
    out += d.fractionDigits(places);
  }
}

void renderSection(const Section& s, Decimal value, double x, bool date1904, std::string& out) {
  switch (s.type) {
    case Type::Number:
      renderNumber(s, value, out);
      return;
    case Type::Fraction:
      renderFraction(s, value, x, out);
      return;
    case Type::Date: {
      // A negative serial, or one that splitSerial gives no parts for, is shown as a General
      // number instead of a date.
      auto parts = x < 0 ? std::nullopt : splitSerial(x, date1904, s.subsecondDigits);
      if (parts) {
        renderDate(s, *parts, out);
      } else {
        appendGeneral(value, out);
      }
      return;
    }
    case Type::General:
      for (const auto& t : s.tokens) {
        if (t.kind == Kind::Literal) out += t.text;
        if (t.kind == Kind::General) appendGeneral(value, out);
      }
      return;
    // A number drawn by a text section shows as General, and the section's own literals are left
    // out.
    case Type::Text:
      appendGeneral(value, out);
      return;
    case Type::Literal:
      if (value.negative()) out += '-';
      for (const auto& t : s.tokens)
        if (t.kind == Kind::Literal) out += t.text;
      return;
  }
}

}  // namespace tf::xlsx
