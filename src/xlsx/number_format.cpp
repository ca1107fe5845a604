// Compiling a format code: splitting it into sections and tokens, then
// working out each section's layout (placeholders, scaling, date parts).
#include "xlsx/number_format.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "util/strings.h"
#include "xlsx/number_render.h"

namespace tf::xlsx {

namespace {

using Kind = NumberFormat::TokenKind;
using Token = NumberFormat::Token;
using Section = NumberFormat::Section;
using Type = NumberFormat::SectionType;

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (at + prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[at + i]) != prefix[i]) return false;
  return true;
}

size_t sequenceLength(std::string_view text, size_t at) {
  size_t n = utf8SequenceLength(text, at);
  return n == 0 ? 1 : n;
}

bool isDatePart(Kind k) {
  return k >= Kind::Year && k <= Kind::WeekdayChinese;
}

void addLiteral(Section& s, std::string_view text) {
  if (!s.tokens.empty() && s.tokens.back().kind == Kind::Literal && s.tokens.back().ch == 0) {
    s.tokens.back().text.append(text);
  } else {
    s.tokens.push_back({Kind::Literal, 0, 0, std::string(text)});
  }
}

// The last token that is not literal text.
const Token* lastPart(const Section& s) {
  for (auto it = s.tokens.rbegin(); it != s.tokens.rend(); ++it)
    if (it->kind != Kind::Literal) return &*it;
  return nullptr;
}

void readBracket(Section& s, std::string_view inside) {
  if (inside.empty()) return;
  char c = inside[0];
  if (c == '<' || c == '>' || c == '=') {
    size_t opLength = (inside.size() > 1 && (inside[1] == '=' || inside[1] == '>')) ? 2 : 1;
    std::string value(inside.substr(opLength));
    char* end = nullptr;
    double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str()) return;
    s.conditionOp = inside.substr(0, opLength);
    s.conditionValue = number;
    return;
  }
  if (c == '$') {  // currency and locale: [$¥-804], [$-409]
    auto symbol =
        inside.substr(1, inside.find('-') == std::string_view::npos ? std::string_view::npos
                                                                    : inside.find('-') - 1);
    if (!symbol.empty()) addLiteral(s, symbol);
    return;
  }
  char first = lower(c);
  if (first == 'h' || first == 'm' || first == 's') {
    for (char ch : inside)
      if (lower(ch) != first) return;  // a colour such as [Magenta]
    Kind kind = first == 'h'   ? Kind::ElapsedHour
                : first == 'm' ? Kind::ElapsedMinute
                               : Kind::ElapsedSecond;
    s.tokens.push_back({kind, 0, static_cast<int>(inside.size()), {}});
  }
  // Colours ([Red], [Color10]) and number systems ([DBNum1]) change no text.
}

std::vector<Section> tokenize(std::string_view code) {
  std::vector<Section> sections(1);
  size_t i = 0;
  while (i < code.size()) {
    Section& s = sections.back();
    char c = code[i];
    char lc = lower(c);
    auto run = [&](char letter) {
      size_t j = i;
      while (j < code.size() && lower(code[j]) == letter) ++j;
      int n = static_cast<int>(j - i);
      i = j;
      return n;
    };
    switch (lc) {
      case ';':
        sections.emplace_back();
        ++i;
        continue;
      case '"': {
        size_t end = code.find('"', i + 1);
        if (end == std::string_view::npos) end = code.size();
        addLiteral(s, code.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      case '\\':
      case '_':
      case '*': {
        size_t n = i + 1 < code.size() ? sequenceLength(code, i + 1) : 0;
        if (c == '\\') addLiteral(s, code.substr(i + 1, n));
        if (c == '_') addLiteral(s, " ");
        i += 1 + n;
        continue;
      }
      case '[': {
        size_t end = code.find(']', i);
        if (end == std::string_view::npos) end = code.size();
        readBracket(s, code.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      case '0':
      case '#':
      case '?':
        s.tokens.push_back({Kind::Digit, c, 1, {}});
        ++i;
        continue;
      case '.': {
        const Token* last = lastPart(s);
        bool afterSeconds =
            last && (last->kind == Kind::Second || last->kind == Kind::ElapsedSecond);
        if (afterSeconds && i + 1 < code.size() && code[i + 1] == '0') {
          ++i;
          s.tokens.push_back({Kind::SubSecond, 0, run('0'), {}});
        } else {
          s.tokens.push_back({Kind::Point, 0, 0, {}});
          ++i;
        }
        continue;
      }
      case ',':
        s.tokens.push_back({Kind::Comma, 0, 0, {}}), ++i;
        continue;
      case '%':
        s.tokens.push_back({Kind::Percent, 0, 0, {}}), ++i;
        continue;
      case '/':
        s.tokens.push_back({Kind::Slash, 0, 0, {}}), ++i;
        continue;
      case '@':
        s.tokens.push_back({Kind::Text, 0, 0, {}}), ++i;
        continue;
      case 'e':
        if (i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
          s.tokens.push_back({Kind::Exponent, code[i + 1], 0, {}});
          i += 2;
        } else {
          run('e');
          s.tokens.push_back({Kind::Year, 0, 4, {}});
        }
        continue;
      case 'g':
        if (startsWithNoCase(code, i, "general")) {
          s.tokens.push_back({Kind::General, 0, 0, {}});
          i += 7;
          continue;
        }
        break;
      case 'a':
        if (startsWithNoCase(code, i, "am/pm")) {
          s.tokens.push_back({Kind::AmPm, c, 5, {}});
          i += 5;
          continue;
        }
        if (startsWithNoCase(code, i, "a/p")) {
          s.tokens.push_back({Kind::AmPm, c, 3, {}});
          i += 3;
          continue;
        }
        if (startsWithNoCase(code, i, "aaa")) {
          s.tokens.push_back({Kind::WeekdayChinese, 0, run('a'), {}});
          continue;
        }
        break;
      case 'b':  // calendar prefixes B1 and B2
        if (i + 1 < code.size() && (code[i + 1] == '1' || code[i + 1] == '2')) {
          i += 2;
          continue;
        }
        break;
      case 'y':
        s.tokens.push_back({Kind::Year, 0, run('y'), {}});
        continue;
      case 'm':
        s.tokens.push_back({Kind::Month, 0, run('m'), {}});
        continue;
      case 'd':
        s.tokens.push_back({Kind::Day, 0, run('d'), {}});
        continue;
      case 'h':
        s.tokens.push_back({Kind::Hour, 0, run('h'), {}});
        continue;
      case 's':
        s.tokens.push_back({Kind::Second, 0, run('s'), {}});
        continue;
      default:
        if (code.substr(i).starts_with("上午/下午")) {
          s.tokens.push_back({Kind::AmPm, 0, 2, {}});
          i += std::string_view("上午/下午").size();
          continue;
        }
        break;
    }
    size_t n = sequenceLength(code, i);
    addLiteral(s, code.substr(i, n));
    i += n;
  }
  return sections;
}

// A month part right after an hour or right before a second is a minute.
void resolveMinutes(Section& s) {
  const Token* previous = nullptr;
  for (size_t k = 0; k < s.tokens.size(); ++k) {
    Token& t = s.tokens[k];
    if (!isDatePart(t.kind) || t.kind == Kind::AmPm) continue;
    if (t.kind == Kind::Month && t.count <= 2) {
      bool afterHour =
          previous && (previous->kind == Kind::Hour || previous->kind == Kind::ElapsedHour);
      bool beforeSecond = false;
      for (size_t j = k + 1; j < s.tokens.size(); ++j) {
        Kind next = s.tokens[j].kind;
        if (!isDatePart(next) || next == Kind::AmPm) continue;
        beforeSecond = next == Kind::Second || next == Kind::ElapsedSecond;
        break;
      }
      if (afterHour || beforeSecond) t.kind = Kind::Minute;
    }
    previous = &t;
  }
}

void toLiteral(Token& t, std::string text) {
  t.kind = Kind::Literal;
  t.ch = 1;  // not merged with neighbours
  t.text = std::move(text);
}

// Commas between integer placeholders group thousands; commas right after
// the last placeholder divide by 1000 each; any other comma is text.
void resolveCommas(Section& s) {
  std::vector<Token> kept;
  for (size_t k = 0; k < s.tokens.size(); ++k) {
    Token& t = s.tokens[k];
    if (t.kind != Kind::Comma) {
      kept.push_back(std::move(t));
      continue;
    }
    bool afterDigit = !kept.empty() && kept.back().kind == Kind::Digit;
    bool beforeDigit = k + 1 < s.tokens.size() && s.tokens[k + 1].kind == Kind::Digit;
    bool scaling = afterDigit || (k > 0 && s.tokens[k - 1].kind == Kind::Comma && s.scale > 0);
    if (afterDigit && beforeDigit) {
      s.thousands = true;
    } else if (scaling && !beforeDigit) {
      ++s.scale;
    } else {
      toLiteral(t, ",");
      kept.push_back(std::move(t));
    }
  }
  s.tokens = std::move(kept);
}

// "# ?/?", "?/8", "# ??/100": the digit run before a slash is the numerator.
bool resolveFraction(Section& s) {
  size_t slash = 0;
  for (; slash < s.tokens.size(); ++slash)
    if (s.tokens[slash].kind == Kind::Slash && slash > 0 && s.tokens[slash - 1].kind == Kind::Digit)
      break;
  if (slash == s.tokens.size()) return false;
  size_t numStart = slash;
  while (numStart > 0 && s.tokens[numStart - 1].kind == Kind::Digit) --numStart;
  s.numCount = static_cast<int>(slash - numStart);
  for (size_t k = 0; k < numStart; ++k)
    if (s.tokens[k].kind == Kind::Digit) ++s.intCount;
  size_t k = slash + 1;
  if (k < s.tokens.size() && s.tokens[k].kind == Kind::Literal && !s.tokens[k].text.empty() &&
      s.tokens[k].text[0] >= '1' && s.tokens[k].text[0] <= '9') {
    // A fixed denominator: its digits, maybe followed by '0' placeholders.
    std::string digits;
    Token& lit = s.tokens[k];
    size_t n = 0;
    while (n < lit.text.size() && lit.text[n] >= '0' && lit.text[n] <= '9') digits += lit.text[n++];
    lit.text.erase(0, n);
    size_t j = k + 1;
    if (lit.text.empty()) {
      while (j < s.tokens.size() && s.tokens[j].kind == Kind::Digit && s.tokens[j].ch == '0')
        digits += '0', ++j;
      s.tokens.erase(s.tokens.begin() + k, s.tokens.begin() + j);
    }
    std::from_chars(digits.data(), digits.data() + std::min<size_t>(digits.size(), 6),
                    s.fixedDenominator);
  } else {
    while (k < s.tokens.size() && s.tokens[k].kind == Kind::Digit) ++s.denCount, ++k;
    if (s.denCount == 0) s.denCount = 1;
  }
  return true;
}

void layoutNumber(Section& s) {
  enum { Int, Frac, Exp } phase = Int;
  bool firstIntDigit = true, leadingHash = false;
  for (auto& t : s.tokens) {
    switch (t.kind) {
      case Kind::Digit:
        if (phase == Int) {
          if (firstIntDigit) leadingHash = t.ch == '#';
          firstIntDigit = false;
          ++s.intCount;
        } else if (phase == Frac) {
          ++s.fracCount;
          s.fracPlaceholders += t.ch;
        } else {
          ++s.expCount;
        }
        break;
      case Kind::Point:
        if (phase == Int) {
          phase = Frac;
        } else {
          toLiteral(t, ".");
        }
        break;
      case Kind::Exponent:
        if (phase == Exp) {
          toLiteral(t, std::string{'E', t.ch});
        } else {
          phase = Exp;
          s.exponent = true;
        }
        break;
      case Kind::Percent:
        ++s.percent;
        break;
      case Kind::Slash:
        toLiteral(t, "/");
        break;
      case Kind::General:
        toLiteral(t, "");
        break;
      default:
        break;
    }
  }
  s.engineering = s.exponent && s.intCount > 1 && leadingHash;
}

void analyze(Section& s) {
  bool date = false, digit = false, general = false, text = false;
  for (const auto& t : s.tokens) {
    date |= isDatePart(t.kind) && t.kind != Kind::AmPm;
    digit |= t.kind == Kind::Digit;
    general |= t.kind == Kind::General;
    text |= t.kind == Kind::Text;
  }
  if (date) {
    s.type = Type::Date;
    resolveMinutes(s);
    for (const auto& t : s.tokens) {
      s.hour12 |= t.kind == Kind::AmPm;
      if (t.kind == Kind::SubSecond) s.subsecondDigits = std::max(s.subsecondDigits, t.count);
    }
    s.subsecondDigits = std::min(s.subsecondDigits, 3);
  } else if (digit) {
    resolveCommas(s);
    if (resolveFraction(s)) {
      s.type = Type::Fraction;
      for (const auto& t : s.tokens) s.percent += t.kind == Kind::Percent;
    } else {
      s.type = Type::Number;
      layoutNumber(s);
    }
  } else {
    s.type = general ? Type::General : text ? Type::Text : Type::Literal;
  }
}

std::string_view trimStart(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool isPlainInteger(std::string_view v) {
  size_t i = (!v.empty() && v[0] == '-') ? 1 : 0;
  size_t digits = v.size() - i;
  if (digits == 0 || digits > 15 || (v[i] == '0' && digits > 1)) return false;
  for (; i < v.size(); ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return v != "-0";
}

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
  sections_ = tokenize(code);
  for (auto& s : sections_) analyze(s);
  int n = static_cast<int>(sections_.size());
  if (n >= 4) {
    textSection_ = 3;
    numberSections_ = 3;
  } else if (sections_.back().type == Type::Text) {
    textSection_ = n - 1;
    numberSections_ = n - 1;
  } else {
    numberSections_ = n;
  }
  const auto& first = sections_.front();
  plainGeneral_ = n == 1 && first.type == Type::General && first.tokens.size() == 1;
}

const NumberFormat::Section* NumberFormat::pickSection(double x, bool& showMinus) const {
  showMinus = x < 0;
  if (numberSections_ == 0) return nullptr;
  bool conditional = false;
  for (int i = 0; i < numberSections_; ++i) conditional |= !sections_[i].conditionOp.empty();
  if (conditional) {
    for (int i = 0; i < numberSections_; ++i) {
      const auto& s = sections_[i];
      if (s.conditionOp.empty() || conditionHolds(s, x)) return &s;
    }
    return nullptr;
  }
  if (numberSections_ == 1 || (x > 0 || (x == 0 && numberSections_ == 2))) {
    showMinus = numberSections_ == 1 && x < 0;
    return &sections_[0];
  }
  showMinus = false;
  return &sections_[x < 0 ? 1 : 2];
}

void NumberFormat::formatNumber(std::string_view value, bool date1904, std::string& out) const {
  if (plainGeneral_ && isPlainInteger(value)) {
    out.assign(value);
    return;
  }
  auto decimal = Decimal::parse(value);
  if (!decimal) {
    out.assign(value);
    return;
  }
  // Spreadsheets show 15 significant digits: 1.0049999999999999 is 1.005,
  // and an 18-digit ID number stored as a number shows as ...0000 whether
  // its producer wrote 320901198808180011 or 320901198808180030.
  decimal->roundToSignificant(15);
  double x = 0;
  std::from_chars(value.data() + (value.starts_with('+') ? 1 : 0), value.data() + value.size(), x);
  out.clear();
  bool showMinus = false;
  const Section* s = pickSection(x, showMinus);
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
      if (!seenText) out.append(trimStart(before));
      out.append(after);
      after.clear();
      out.append(text);
      seenText = true;
    } else if (t.kind == TokenKind::Literal) {
      (seenText ? after : before).append(t.text);
    }
  }
  if (!seenText) out.append(trimStart(before));
  out.append(after.substr(0, after.find_last_not_of(' ') + 1));
}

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
