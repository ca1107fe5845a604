// The steps of a number format, shared by its files and open to tests:
// parsing a code into sections of tokens (number_format_parse.cpp), working
// out each section's layout (number_format_layout.cpp) and drawing a value
// with a section (number_format_render.cpp). NumberFormat ties them together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsx/decimal.h"
#include "xlsx/number_format.h"

namespace tf::xlsx {

// Splits a format code into its sections and each section into tokens. Every
// code parses; what is not understood becomes literal text.
std::vector<NumberFormat::Section> tokenizeFormat(std::string_view code);

// Works out the type and layout of a parsed section: date, number, fraction,
// General, text or literal; minutes among month parts; grouping and scaling
// commas; placeholder counts.
void analyzeSection(NumberFormat::Section& s);

// Appends a number as the General format shows it: 15 significant digits,
// whole numbers up to 21 digits without exponent or ".0" (phone and ID
// numbers), very large or very small ones in exponent form ("1.5E-10").
void appendGeneral(const Decimal& value, std::string& out);

// The fraction n/d closest to x >= 0 with 1 <= d <= maxDenominator; of
// equally close ones, the smallest d. Steps through the continued fraction
// of x, so the work grows with the digits of the bound, not with the bound.
std::pair<int64_t, int64_t> closestFraction(double x, int64_t maxDenominator);

// Appends `value` drawn by section `s`. `value` carries the sign to show;
// `number` is the cell's value as a double, for dates and fractions.
void renderSection(const NumberFormat::Section& s, Decimal value, double number, bool date1904,
                   std::string& out);

}  // namespace tf::xlsx
