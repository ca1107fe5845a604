/*
 * Compares, cuts, escapes and parses text byte by byte, without regard to the locale. The
 * functions that return views, trim() and split(), point into the caller's bytes, so those must
 * outlive the result. The integer parsers share parseWhole(), and parseDecimal() looks at the text
 * a second time only to word an error. UTF-8 checking rests on utf8SequenceLength(), which judges
 * one sequence at a time.
 */
#include "util/strings.h"

#include <charconv>

namespace tf {

std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void appendMarkupEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

std::string markupEscaped(std::string_view text) {
  std::string out;
  appendMarkupEscaped(out, text);
  return out;
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", "a," gives "a" and "", and an empty text
// gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

template <class Int>
static std::optional<Int> parseWhole(std::string_view text) {
  // from_chars takes a minus sign but no plus sign, so a leading plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Int value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it can't use: "12x" yields 12 with `end` at
  // the x, and only the comparison with the text's end rejects it.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> parseInt64(std::string_view text) {
  return parseWhole<int64_t>(text);
}

Result<int64_t> parseDecimal(std::string_view text) {
  if (auto value = parseInt64(text)) return *value;
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Tells the two failures apart: "99999999999999999999" is all digits and so out of range, while
  // "12x" or a lone "-" is invalid syntax.
  bool allDigits = !digits.empty();
  for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
  return fail("parsing \"" + std::string(text) +
              "\": " + (allDigits ? "value out of range" : "invalid syntax"));
}

std::optional<uint64_t> parseUint64(std::string_view text) {
  if (!text.empty() && text.front() == '-') return std::nullopt;
  return parseWhole<uint64_t>(text);
}

// Needs `at` below text.size(), as the lead byte is read unchecked. Here n counts the bytes after
// the lead. For E2 82 AC, n is 2 and cp goes 0x2, 0x82, 0x20AC, which gives length 3.
size_t utf8SequenceLength(std::string_view text, size_t at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char c = s[at];
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  if ((c & 0xE0) == 0xC0) {
    n = 1, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 2, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 3, cp = c & 0x07;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= n; ++k) {
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // gives 0.
    if (at + k >= text.size() || (s[at + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[at + k] & 0x3F);
  }
  static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // kMin[n] is the smallest code point that needs n continuation bytes. C0 80 decodes to 0, below
  // 0x80, and is refused as overlong.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n + 1;
}

bool isValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string bracketed(const std::vector<std::string_view>& items) {
  // The second argument selects the template in the header, so this does not call itself.
  return bracketed(items, [](std::string_view item) { return item; });
}

}  // namespace tf
