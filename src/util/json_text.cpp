#include "util/json_text.h"

#include <array>
#include <charconv>
#include <cstring>

#include "util/strings.h"

namespace tf {

namespace {

// ASCII bytes that stand in a JSON string as they are.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// Whether any of the eight bytes needs a look of its own: below 0x20, '"',
// '\\' or from 0x80 up. Each test is exact for "some byte is such a byte".
inline bool anyToLookAt(uint64_t bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  auto hasZero = [&](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const uint64_t below20 = (bytes - kOnes * 0x20) & ~bytes & kHighs;
  return ((bytes & kHighs) | below20 | hasZero(bytes ^ (kOnes * '"')) |
          hasZero(bytes ^ (kOnes * '\\'))) != 0;
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is
// none. Three-byte sequences whose lead byte allows any continuation (most
// of CJK) are told here; the rest by the general check.
inline size_t sequenceLength(std::string_view text, size_t at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char c = s[at];
  if (((c >= 0xE1 && c <= 0xEC) || c >= 0xEE) && c <= 0xEF && at + 2 < text.size() &&
      (s[at + 1] & 0xC0) == 0x80 && (s[at + 2] & 0xC0) == 0x80)
    return 3;
  return utf8SequenceLength(text, at);
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t plainFrom = 0;
  auto flush = [&](size_t upTo) { out.append(text.data() + plainFrom, upTo - plainFrom); };
  for (size_t i = 0; i < text.size();) {
    // Runs of plain ASCII go by eight bytes at a time.
    for (uint64_t bytes; i + 8 <= text.size(); i += 8) {
      std::memcpy(&bytes, text.data() + i, 8);
      if (anyToLookAt(bytes)) break;
    }
    if (i == text.size()) break;
    auto c = static_cast<unsigned char>(text[i]);
    if (kPlain[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t n = sequenceLength(text, i);
      if (n != 0) {
        i += n;
        continue;
      }
      flush(i);
      out.append("\xEF\xBF\xBD");
      plainFrom = ++i;
      continue;
    }
    flush(i);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    plainFrom = ++i;
  }
  flush(text.size());
  out.push_back('"');
}

std::string jsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendJsonString(out, text);
  return out;
}

std::string jsonStringList(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const auto& text : texts) {
    if (out.size() > 1) out.push_back(',');
    appendJsonString(out, text);
  }
  out.push_back(']');
  return out;
}

void appendJsonInt(std::string& out, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendJsonUint(std::string& out, uint64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace tf
