#include "model/record_json.h"

#include "util/strings.h"

namespace tf {

Result<std::string> normaliseUuid(std::string_view text) {
  std::string_view digits = text;
  // 45 is the 9-character prefix plus 36, so a prefixed UUID without hyphens (41) fails on length.
  if (digits.size() == 45 && equalsIgnoreCaseAscii(digits.substr(0, 9), "urn:uuid:"))
    digits.remove_prefix(9);
  else if (digits.size() == 38 && digits.front() == '{' && digits.back() == '}')
    digits = digits.substr(1, 36);
  std::string hex;
  if (digits.size() == 36) {
    for (size_t i = 0; i < 36; ++i) {
      bool hyphenAt = i == 8 || i == 13 || i == 18 || i == 23;
      // Hyphens must stand at these four places and nowhere else, which leaves exactly 32
      // characters in hex.
      if (hyphenAt != (digits[i] == '-')) return fail("invalid UUID format");
      if (!hyphenAt) hex.push_back(digits[i]);
    }
  } else if (digits.size() == 32) {
    hex = digits;
  } else {
    return fail("invalid UUID length: " + std::to_string(text.size()));
  }
  std::string out;
  for (size_t i = 0; i < hex.size(); ++i) {
    char c = hex[i];
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    // The only digit check for both forms; a stray hyphen in 32-character input fails here.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return fail("invalid UUID format");
    // i counts digits without hyphens, so 8, 12, 16, 20 land at output positions 8, 13, 18, 23.
    if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
    out.push_back(c);
  }
  return out;
}

}  // namespace tf
