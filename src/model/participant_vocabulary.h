// The participant field vocabulary beyond the field table: matching a
// spreadsheet header to a field key, the column letters, and the two rules
// that turn an ID-card number into a birth date and an age.
//
// The clock: every age rule counts on the day `today`, the PC's local date
// unless a caller (a test) passes another.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/time.h"

namespace tf {

// Column letters of a sheet written from a list of keys: key i goes to
// column ABC[i].
inline constexpr std::array<std::string_view, 26> ABC = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

// The normalised form of a header: lower-cased (Unicode), without ASCII
// blanks and "*", without notes in ASCII or full-width brackets.
std::string normaliseTitle(std::string_view header);

// The key of the participant field that the header names, through the
// header synonym table; "no match title" when it names none (the caller
// keeps the header text as it is).
Result<std::string> title2Tag(std::string_view header);

// The birth date in characters 7 to 14 of the number; "无效的身份证号" for a
// number shorter than 14 bytes or characters that are no valid date.
Result<CivilDate> getBirthDateFromIDCard(std::string_view idNumber);

// Whole years from the birth date to `today`, one less before the birthday.
int64_t calculateAge(const CivilDate& birth, const CivilDate& today = localToday());

// The calendar rule: getBirthDateFromIDCard, then calculateAge.
Result<int64_t> calculateAgeFromIDCard(std::string_view idNumber,
                                       const CivilDate& today = localToday());

// Parses a YYYYMMDD text that must be a valid calendar date; the message
// names the text and what is wrong with it.
Result<CivilDate> parseCompactDate(std::string_view text);

}  // namespace tf
