// The layout of a parsed section: what kind of section it is, which month
// parts are minutes, what its commas and points mean, how many placeholders
// each part of the number has, and where a fraction's parts are.
#include <algorithm>
#include <charconv>

#include "xlsx/number_format_internal.h"

namespace tf::xlsx {

namespace {

using Kind = NumberFormat::TokenKind;
using Token = NumberFormat::Token;
using Section = NumberFormat::Section;
using Type = NumberFormat::SectionType;

bool isDatePart(Kind k) {
  return k >= Kind::Year && k <= Kind::WeekdayChinese;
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

}  // namespace

void analyzeSection(NumberFormat::Section& s) {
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

}  // namespace tf::xlsx
