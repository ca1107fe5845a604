// A compiled number format: picking the section for a value and applying
// it, the text section, and the built-in format codes.
#include "xlsx/number_format.h"

#include <charconv>

#include "xlsx/number_format_internal.h"

namespace tf::xlsx {

namespace {

using Section = NumberFormat::Section;
using Type = NumberFormat::SectionType;

std::string_view trimStart(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Accepts integers of at most 15 digits, which rounding to 15 significant digits cannot change, so
// formatNumber may copy their text as it stands. "007", "+5" and "-0" are refused and take the
// long way.
bool isPlainInteger(std::string_view v) {
  size_t i = (!v.empty() && v[0] == '-') ? 1 : 0;
  size_t digits = v.size() - i;
  if (digits == 0 || digits > 15 || (v[i] == '0' && digits > 1)) return false;
  for (; i < v.size(); ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return v != "-0";
}

// Call only for a section that has a condition: an empty operator would be taken for "<>".
bool conditionHolds(const Section& s, double x) {
  const auto& op = s.conditionOp;
  double v = s.conditionValue;
  if (op == "<") return x < v;
  if (op == "<=") return x <= v;
  if (op == ">") return x > v;
  if (op == ">=") return x >= v;
  if (op == "=") return x == v;
  return x != v;  // "<>"
}

}  // namespace

NumberFormat::NumberFormat(std::string_view code) {
  sections_ = tokenizeFormat(code);
  // Has to run before the section types are read below.
  for (auto& s : sections_) analyzeSection(s);
  int n = static_cast<int>(sections_.size());
  // With four or more sections the first three are for numbers and the fourth is for text; further
  // ones are not used.
  if (n >= 4) {
    textSection_ = 3;
    numberSections_ = 3;
  } else if (sections_.back().type == Type::Text) {
    // With fewer, a text section counts only in last place. The code "@" alone leaves no number
    // section, so pickSection gives null and numbers are shown as General.
    textSection_ = n - 1;
    numberSections_ = n - 1;
  } else {
    numberSections_ = n;
  }
  const auto& first = sections_.front();
  // A single token means no literals around General, so formatNumber may skip the rendering for
  // plain integers.
  plainGeneral_ = n == 1 && first.type == Type::General && first.tokens.size() == 1;
}

// Null means that no section applies and the caller falls back to General. showMinus tells whether
// the caller has to show the sign itself.
const NumberFormat::Section* NumberFormat::pickSection(double x, bool& showMinus) const {
  showMinus = x < 0;
  if (numberSections_ == 0) return nullptr;
  bool conditional = false;
  // One condition anywhere switches the whole format from choosing by sign to choosing by
  // condition.
  for (int i = 0; i < numberSections_; ++i) conditional |= !sections_[i].conditionOp.empty();
  if (conditional) {
    for (int i = 0; i < numberSections_; ++i) {
      const auto& s = sections_[i];
      // The first match wins, and a section without a condition matches every value, so later ones
      // are not reached.
      if (s.conditionOp.empty() || conditionHolds(s, x)) return &s;
    }
    return nullptr;
  }
  // One section takes every value, two split into zero or more and negative, three into positive,
  // negative and zero.
  if (numberSections_ == 1 || (x > 0 || (x == 0 && numberSections_ == 2))) {
    showMinus = numberSections_ == 1 && x < 0;
    return &sections_[0];
  }
  // A negative section brings its own sign: with "0.00;(0.00)" the value -5 shows as (5.00), not
  // -(5.00).
  showMinus = false;
  return &sections_[x < 0 ? 1 : 2];
}

void NumberFormat::formatNumber(std::string_view value, bool date1904, std::string& out) const {
  if (plainGeneral_ && isPlainInteger(value)) {
    out.assign(value);
    return;
  }
  auto decimal = Decimal::parse(value);
  // Text that is no decimal number is passed through unchanged.
  if (!decimal) {
    out.assign(value);
    return;
  }
  // Spreadsheets show 15 significant digits: 1.0049999999999999 is 1.005,
  // and an 18-digit ID number stored as a number shows as ...0000 whether
  // its producer wrote 320901198808180011 or 320901198808180030.
  decimal->roundToSignificant(15);
  double x = 0;
  // from_chars does not accept a leading '+', though Decimal::parse does, so it is skipped here.
  std::from_chars(value.data() + (value.starts_with('+') ? 1 : 0), value.data() + value.size(), x);
  out.clear();
  bool showMinus = false;
  const Section* s = pickSection(x, showMinus);
  // Replaces the sign that was parsed with the section's decision; a zero stays unsigned either
  // way.
  decimal->setNegative(showMinus);
  if (s == nullptr) {
    appendGeneral(*decimal, out);
  } else {
    renderSection(*s, *decimal, x, date1904, out);
  }
  size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) {
    out.clear();
  } else {
    // Drops blanks that only align columns, such as the one after the digits in "#,##0 ;(#,##0)".
    out.erase(out.find_last_not_of(' ') + 1);
    out.erase(0, first);
  }
}

void NumberFormat::formatText(std::string_view text, std::string& out) const {
  if (textSection_ < 0) {
    out.assign(text);
    return;
  }
  const auto& tokens = sections_[textSection_].tokens;
  // For a lone "@" the result is the text itself, with its own blanks kept.
  if (tokens.size() == 1 && tokens[0].kind == TokenKind::Text) {
    out.assign(text);
    return;
  }
  // Literals around the text; blanks that only pad it are dropped.
  std::string before, after;
  bool seenText = false;
  out.clear();
  for (const auto& t : tokens) {
    if (t.kind == TokenKind::Text) {
      // Only literals ahead of the first text lose their leading blanks. Those between two texts
      // are written in full, since text follows them. With the code "No. "@" x " the text 7 gives
      // "No. 7 x".
      if (!seenText) out.append(trimStart(before));
      out.append(after);
      after.clear();
      out.append(text);
      seenText = true;
    } else if (t.kind == TokenKind::Literal) {
      (seenText ? after : before).append(t.text);
    }
  }
  // A text section without "@" shows just its literals, and the cell's text does not appear.
  if (!seenText) out.append(trimStart(before));
  // For a tail that is all blanks the search gives npos, npos + 1 wraps to 0, and nothing is
  // appended.
  out.append(after.substr(0, after.find_last_not_of(' ') + 1));
}

// The views point to string literals, so they stay valid for the whole run. A number without a
// code here gives an empty view, which CellFormats::read turns into General.
std::string_view builtinFormatCode(int id) {
  switch (id) {
    case 0:
      return "General";
    case 1:
      return "0";
    case 2:
      return "0.00";
    case 3:
      return "#,##0";
    case 4:
      return "#,##0.00";
    case 5:
      // The minus is an escaped literal, because pickSection turns the automatic sign off for a
      // negative section.
      return "\"¥\"#,##0;\"¥\"\\-#,##0";
    case 6:
      return "\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
    case 7:
      return "\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
    case 8:
      return "\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
    case 9:
      return "0%";
    case 10:
      return "0.00%";
    case 11:
      return "0.00E+00";
    case 12:
      return "# ?/?";
    case 13:
      return "# ?\?/??";
    case 14:
      return "yyyy-mm-dd";
    case 15:
      return "d-mmm-yy";
    case 16:
      return "d-mmm";
    case 17:
      return "mmm-yy";
    case 18:
      return "h:mm AM/PM";
    case 19:
      return "h:mm:ss AM/PM";
    case 20:
      return "h:mm";
    case 21:
      return "h:mm:ss";
    case 22:
      return "yyyy-mm-dd h:mm";
    // What the numbers 27 to 36 and 50 to 58 mean depends on the language of the spreadsheet
    // program; the codes here are the Chinese ones.
    case 27:
    case 36:
    case 50:
    case 52:
    case 57:
      return "yyyy\"年\"m\"月\"";
    case 28:
    case 29:
    case 51:
    case 53:
    case 54:
    case 58:
      return "m\"月\"d\"日\"";
    case 30:
      return "m-d-yy";
    case 31:
      return "yyyy\"年\"m\"月\"d\"日\"";
    case 32:
      return "h\"时\"mm\"分\"";
    case 33:
      return "h\"时\"mm\"分\"ss\"秒\"";
    case 34:
    case 55:
      return "上午/下午h\"时\"mm\"分\"";
    case 35:
    case 56:
      return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    case 37:
      return "#,##0 ;(#,##0)";
    case 38:
      return "#,##0 ;[Red](#,##0)";
    case 39:
      return "#,##0.00;(#,##0.00)";
    case 40:
      return "#,##0.00;[Red](#,##0.00)";
    case 41:
      // Four sections, so the last one, with "@", becomes the text section.
      return "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ";
    case 42:
      return "_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ";
    case 43:
      return "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ";
    case 44:
      return "_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ";
    case 45:
      return "mm:ss";
    case 46:
      return "[h]:mm:ss";
    case 47:
      return "mmss.0";
    case 48:
      return "##0.0E+0";
    case 49:
      return "@";
    default:
      return {};
  }
}

}  // namespace tf::xlsx
