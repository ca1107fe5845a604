// Parsing a format code: its sections (split at ";") and each section's
// tokens, with brackets (conditions, currencies, elapsed time) read and
// quoted or escaped text kept as literals.
#include <cstdlib>

#include "util/strings.h"
#include "xlsx/number_format_internal.h"

namespace tf::xlsx {

namespace {

using Kind = NumberFormat::TokenKind;
using Token = NumberFormat::Token;
using Section = NumberFormat::Section;

// Changes only ASCII letters, so the bytes of UTF-8 text pass through as they are.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Only `text` is lowered, so `prefix` must be given in lower case or it can never match.
bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (at + prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[at + i]) != prefix[i]) return false;
  return true;
}

// Turns a length of 0 into 1, so the loop in tokenizeFormat moves forward on every byte.
size_t sequenceLength(std::string_view text, size_t at) {
  size_t n = utf8SequenceLength(text, at);
  return n == 0 ? 1 : n;
}

// Text joins the literal before it, which resolveFraction relies on: the "1" and "6" of "?/16"
// arrive one by one and must end up as one literal "16". A literal whose `ch` is not 0 is left
// alone.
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
    // Takes a second character for "<=", ">=" and "<>", so "[<=9999999]" gives the operator "<="
    // and the value 9999999.
    size_t opLength = (inside.size() > 1 && (inside[1] == '=' || inside[1] == '>')) ? 2 : 1;
    std::string value(inside.substr(opLength));
    char* end = nullptr;
    double number = std::strtod(value.c_str(), &end);
    // Without a number after the operator the section stays unconditional.
    if (end == value.c_str()) return;
    s.conditionOp = inside.substr(0, opLength);
    s.conditionValue = number;
    return;
  }
  if (c == '$') {  // currency and locale: [$¥-804], [$-409]
    // The symbol lies between "$" and the first "-", or runs to the end when there is none.
    // "[$¥-804]" gives "¥", while "[$-409]" gives an empty symbol and adds nothing.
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
    // The number of letters becomes the least number of digits drawn: "[hh]" shows 5 hours as
    // "05", "[h]" as "5".
    s.tokens.push_back({kind, 0, static_cast<int>(inside.size()), {}});
  }
  // Colours ([Red], [Color10]) and number systems ([DBNum1]) change no text.
}

}  // namespace

std::vector<NumberFormat::Section> tokenizeFormat(std::string_view code) {
  // Starts with one section, so an empty code still gives one, without tokens. "0;" gives two, the
  // second one empty.
  std::vector<Section> sections(1);
  size_t i = 0;
  while (i < code.size()) {
    // Taken afresh for each token, because adding a section may move the others.
    Section& s = sections.back();
    char c = code[i];
    char lc = lower(c);
    // Consumes the run of one letter in either case and moves `i` past it, so the callers below
    // must not advance `i` again.
    auto run = [&](char letter) {
      size_t j = i;
      while (j < code.size() && lower(code[j]) == letter) ++j;
      int n = static_cast<int>(j - i);
      i = j;
      return n;
    };
    switch (lc) {
      // Only a bare ";" gets here, since the quote, escape and bracket cases step over the ones
      // inside them.
      case ';':
        sections.emplace_back();
        ++i;
        continue;
      case '"': {
        size_t end = code.find('"', i + 1);
        // Without a closing quote the rest of the code is the text; `i` then ends one past the
        // size, which stops the loop.
        if (end == std::string_view::npos) end = code.size();
        addLiteral(s, code.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      case '\\':
      case '_':
      case '*': {
        // The character after the sign is taken whole, even when it has several bytes. A sign at
        // the very end has none, so `n` is 0.
        size_t n = i + 1 < code.size() ? sequenceLength(code, i + 1) : 0;
        if (c == '\\') addLiteral(s, code.substr(i + 1, n));
        // A blank stands in for the width of the named character; for "*" the character is dropped
        // and nothing is drawn.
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
        // Each placeholder is a token of its own, because the layout step counts them and the
        // renderer draws digit by digit.
        s.tokens.push_back({Kind::Digit, c, 1, {}});
        ++i;
        continue;
      case '.': {
        const Token* last = lastPart(s);
        bool afterSeconds =
            last && (last->kind == Kind::Second || last->kind == Kind::ElapsedSecond);
        // After seconds, a point and its zeros form one token: "ss.000" gives a SubSecond with
        // count 3. In "0.00", or in "ss.##", the point stays a plain Point.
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
        // Whether it groups, scales or is text depends on its neighbours, so that waits for
        // resolveCommas.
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
        // "E+" and "E-" are an exponent, with the sign kept in `ch`. Any other run of "e" is a
        // year, drawn with four digits whatever its length.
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
        // The count tells renderDate which form to draw (5 for "AM/PM", 3 for "A/P") and `ch`
        // keeps the case of the first letter.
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
        // It may mean minutes instead; resolveMinutes decides once the whole section is known.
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
          // Count 2 makes renderDate use the Chinese marks.
          s.tokens.push_back({Kind::AmPm, 0, 2, {}});
          i += std::string_view("上午/下午").size();
          continue;
        }
        break;
    }
    // Reached by characters without a meaning here, and by "g", "a" or "b" that begin none of the
    // known words. They are taken one whole character at a time.
    size_t n = sequenceLength(code, i);
    addLiteral(s, code.substr(i, n));
    i += n;
  }
  return sections;
}

}  // namespace tf::xlsx
