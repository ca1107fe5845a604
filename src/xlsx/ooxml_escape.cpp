/*
 * Decoding and protecting both rely on escapeAt, which accepts just the seven bytes of one
 * complete escape. Decoding copies the text into a new string from the first "_x" on; protecting
 * inserts into the text in place. A text without "_x" is left as it is.
 */
#include "xlsx/ooxml_escape.h"

#include "util/codec.h"

namespace tf::xlsx {

namespace {

void appendUtf8(std::string& out, unsigned cp) {
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Four hexadecimal digits reach at most 0xFFFF, so three bytes suffice: U+20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool escapeAt(const std::string& text, size_t at, unsigned* cp) {
  if (text.compare(at, 2, "_x") != 0 || at + 7 > text.size() || text[at + 6] != '_') return false;
  unsigned value = 0;
  for (size_t k = at + 2; k < at + 6; ++k) {
    int v = hexDigitValue(text[k]);
    if (v < 0) return false;
    value = value * 16 + static_cast<unsigned>(v);
  }
  *cp = value;
  return true;
}

}  // namespace

void decodeOoxmlEscapes(std::string& text) {
  size_t at = text.find("_x");
  if (at == std::string::npos) return;
  std::string out(text, 0, at);
  while (at < text.size()) {
    unsigned cp = 0;
    if (escapeAt(text, at, &cp)) {
      appendUtf8(out, cp);
      // The output is not scanned again, so "_x005F_x000D_" yields the text "_x000D_", not a
      // carriage return.
      at += 7;
    } else {
      out += text[at++];
    }
  }
  text = std::move(out);
}

void protectOoxmlEscapes(std::string& text) {
  unsigned cp = 0;
  for (size_t at = text.find("_x"); at != std::string::npos; at = text.find("_x", at + 2)) {
    if (escapeAt(text, at, &cp)) {
      text.insert(at + 1, "x005F_");
      // "_x000D_" is now "_x005F_x000D_"; this step passes the "_x" that moved right, which would
      // otherwise match again without end.
      at += 6;
    }
  }
}

}  // namespace tf::xlsx
