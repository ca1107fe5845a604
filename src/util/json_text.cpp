#include "util/json_text.h"

#include <algorithm>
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

// Escapes the text from `at` on into `out` until `at` reaches `until`, or a
// little past it: eight plain bytes or one UTF-8 sequence go whole. Takes
// at most six bytes of room for each byte of text it takes, and eight bytes
// of room while eight bytes of text are left.
char* escapeInto(char* out, std::string_view text, size_t& at, size_t until) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* s = text.data();
  size_t i = at;
  while (i < until) {
    // Runs of plain ASCII go by eight bytes at a time, copied before they
    // are looked at.
    if (i + 8 <= text.size()) {
      uint64_t bytes;
      std::memcpy(&bytes, s + i, 8);
      std::memcpy(out, &bytes, 8);
      if (!anyToLookAt(bytes)) {
        out += 8;
        i += 8;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (kPlain[c]) {
      *out++ = static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // Non-ASCII text (names in Chinese) comes in runs.
      do {
        const size_t n = sequenceLength(text, i);
        if (n == 0) {
          std::memcpy(out, "\xEF\xBF\xBD", 3);
          out += 3;
          ++i;
        } else {
          for (size_t k = 0; k < n; ++k) out[k] = s[i + k];
          out += n;
          i += n;
        }
      } while (i < until && static_cast<unsigned char>(s[i]) >= 0x80);
      continue;
    }
    *out++ = '\\';
    switch (c) {
      case '"':
      case '\\':
        *out++ = static_cast<char>(c);
        break;
      case '\n':
        *out++ = 'n';
        break;
      case '\r':
        *out++ = 'r';
        break;
      case '\t':
        *out++ = 't';
        break;
      default:
        std::memcpy(out, "u00", 3);
        out[3] = kHex[c >> 4];
        out[4] = kHex[c & 15];
        out += 5;
    }
    ++i;
  }
  at = i;
  return out;
}

}  // namespace

char* writeJsonString(char* out, std::string_view text) {
  *out++ = '"';
  size_t at = 0;
  out = escapeInto(out, text, at, text.size());
  *out++ = '"';
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  // A slice at a time, so that a long text (a file's base64) never asks for
  // room for its worst case at once.
  constexpr size_t kSlice = 4096;
  constexpr size_t kSliceSlack = 64;
  out.push_back('"');
  for (size_t at = 0; at < text.size();) {
    const size_t until = std::min(text.size(), at + kSlice);
    const size_t start = out.size();
    out.resize_and_overwrite(start + 6 * (until - at) + kSliceSlack, [&](char* bytes, size_t) {
      return static_cast<size_t>(escapeInto(bytes + start, text, at, until) - bytes);
    });
  }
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

char* writeJsonInt(char* out, int64_t value) {
  return std::to_chars(out, out + kJsonNumberRoom, value).ptr;
}

char* writeJsonUint(char* out, uint64_t value) {
  return std::to_chars(out, out + kJsonNumberRoom, value).ptr;
}

void appendJsonInt(std::string& out, int64_t value) {
  char digits[kJsonNumberRoom];
  out.append(digits, writeJsonInt(digits, value));
}

void appendJsonUint(std::string& out, uint64_t value) {
  char digits[kJsonNumberRoom];
  out.append(digits, writeJsonUint(digits, value));
}

}  // namespace tf
