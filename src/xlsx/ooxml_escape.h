// Texts in workbook XML may carry characters as "_xHHHH_" (the code point
// in four hexadecimal digits): producers write control characters such as
// a carriage return as "_x000D_", and a literal "_x" as "_x005F_x".
#pragma once

#include <string>

namespace tf::xlsx {

// Replaces every "_xHHHH_" in the text by its character (surrogates and NUL
// by U+FFFD, so the text stays valid UTF-8).
void decodeOoxmlEscapes(std::string& text);

// The reverse for a writer whose texts are read back through the above:
// every "_x" that starts "_xHHHH_" becomes "_x005F_x", so it stays text.
void protectOoxmlEscapes(std::string& text);

}  // namespace tf::xlsx
