/*
 * Keeps a number as a sign, its digits without outer zeros, and the position of the point, so that
 * the value is 0.DIGITS times 10^point: 1.25 is "125" with point 1, 0.05 is "5" with point -1.
 * Shifting moves only the point, and rounding edits the digits. Zero has no digits, no sign and
 * point 0.
 */
#include "xlsx/decimal.h"

#include <algorithm>

namespace tf::xlsx {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr int kMaxExponent = 400;

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
  size_t i = 0;
  Decimal d;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative_ = text[i++] == '-';
  size_t intDigits = 0, allDigits = 0;
  std::string raw;
  while (i < text.size() && isDigit(text[i])) raw.push_back(text[i++]), ++intDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) raw.push_back(text[i++]);
  }
  allDigits = raw.size();
  if (allDigits == 0) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
    if (i == text.size() || !isDigit(text[i])) return std::nullopt;
    while (i < text.size() && isDigit(text[i])) {
      exponent = exponent * 10 + (text[i++] - '0');
      // Checked after each digit, so a long exponent cannot overflow.
      if (exponent > kMaxExponent) return std::nullopt;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  size_t first = raw.find_first_not_of('0');
  if (first == std::string::npos) return Decimal{};
  size_t last = raw.find_last_not_of('0');
  d.digits_ = raw.substr(first, last - first + 1);
  // Leading zeros dropped from the digits move the point left: "0.0050" has raw digits "00050",
  // one of them before the point and the first nonzero at index 3, so "5" with point 1 - 3 = -2.
  d.point_ = static_cast<int>(intDigits) - static_cast<int>(first) + static_cast<int>(exponent);
  return d;
}

void Decimal::shift(int n) {
  if (!isZero()) point_ += n;
}

void Decimal::roundAtDigit(int keep) {
  if (keep >= static_cast<int>(digits_.size())) return;
  // The first digit lies below the place next to the last one kept, so the value is under half a
  // unit: 0.05 to 0 places gives keep -1 and becomes zero.
  if (keep < 0) {
    *this = Decimal{};
    return;
  }
  bool up = digits_[keep] >= '5';
  digits_.resize(keep);
  if (up) {
    int k = keep - 1;
    while (k >= 0 && digits_[k] == '9') digits_[k--] = '0';
    if (k >= 0) {
      ++digits_[k];
    } else {
      // The carry ran past the front: 9.96 to one place keeps "99", turns it into "00", then "100"
      // with point 2, trimmed to "1", which is 10.
      digits_.insert(digits_.begin(), '1');
      ++point_;
    }
  }
  size_t last = digits_.find_last_not_of('0');
  digits_.resize(last == std::string::npos ? 0 : last + 1);
  if (digits_.empty()) *this = Decimal{};
}

void Decimal::roundToPlaces(int places) {
  roundAtDigit(point_ + places);
}

void Decimal::roundToSignificant(int count) {
  roundAtDigit(count);
}

std::string Decimal::integerDigits() const {
  if (point_ <= 0) return {};
  std::string out = digits_.substr(0, std::min<size_t>(point_, digits_.size()));
  // Puts back zeros that were trimmed: "32" with point 4 gives "3200".
  out.append(point_ - out.size(), '0');
  return out;
}

std::string Decimal::fractionDigits(int places) const {
  std::string out(places, '0');
  for (int k = 0; k < places; ++k) {
    // Negative for the zeros right after the point: 0.05 to two places looks at -1 and 0, giving
    // "05". Digits further on are cut off, so round first.
    int at = point_ + k;
    if (at >= 0 && at < static_cast<int>(digits_.size())) out[k] = digits_[at];
  }
  return out;
}

}  // namespace tf::xlsx
