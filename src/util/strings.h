// Small text helpers shared by every layer. All work on UTF-8 bytes; the case
// helpers change ASCII letters only, which is what query values and keys need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tf {

std::string toUpperAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);
bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b);

// Removes ASCII white space (blank, tab, CR, LF, VT, FF) from both ends.
std::string_view trim(std::string_view text);

std::vector<std::string_view> split(std::string_view text, char separator);

// A list for a console line: "[a b c]", each item as `render` writes it.
template <class Items, class Render>
std::string bracketed(const Items& items, Render&& render) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(' ');
    first = false;
    out.append(render(item));
  }
  return out + "]";
}
std::string bracketed(const std::vector<std::string_view>& items);

// Parses the whole text as a decimal integer with optional sign; nothing else
// is accepted (no blanks, no trailing characters, no overflow).
std::optional<int64_t> parseInt64(std::string_view text);
std::optional<uint64_t> parseUint64(std::string_view text);

// parseInt64 with the reason of a failure as the error text, naming the
// value: parsing "abc": invalid syntax, or parsing "...": value out of range.
Result<int64_t> parseDecimal(std::string_view text);

// Appends text escaped for XML and HTML content and quoted attributes:
// & < > " become entity references.
void appendMarkupEscaped(std::string& out, std::string_view text);
std::string markupEscaped(std::string_view text);

bool isValidUtf8(std::string_view text);

// Length in bytes of the well-formed UTF-8 sequence that starts at `at`, or 0
// when the bytes there are not one (stray continuation byte, overlong form,
// surrogate, truncated sequence).
size_t utf8SequenceLength(std::string_view text, size_t at);

}  // namespace tf
