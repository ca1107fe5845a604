// Drawing a number with one compiled section of a number format: digit
// placeholders, grouping, scaling, exponents, fractions, dates and times.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "xlsx/decimal.h"
#include "xlsx/number_format.h"

namespace tf::xlsx {

// Appends a number as the General format shows it: 15 significant digits,
// whole numbers up to 21 digits without exponent or ".0" (phone and ID
// numbers), very large or very small ones in exponent form ("1.5E-10").
void appendGeneral(const Decimal& value, std::string& out);

// Appends `value` drawn by section `s`. `value` carries the sign to show;
// `number` is the cell's value as a double, for dates and fractions.
// The fraction n/d closest to x >= 0 with 1 <= d <= maxDenominator; of
// equally close ones, the smallest d. Steps through the continued fraction
// of x, so the work grows with the digits of the bound, not with the bound.
std::pair<int64_t, int64_t> closestFraction(double x, int64_t maxDenominator);

void renderSection(const NumberFormat::Section& s, Decimal value, double number, bool date1904,
                   std::string& out);

}  // namespace tf::xlsx
