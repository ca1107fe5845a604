/*
 * Scans for the first byte that needs attention and, when there is none, returns the input without
 * copying. Otherwise the good beginning is copied and the rest is rebuilt character by character
 * with replacements. A sequence cut off by a chunk's end waits in the object and is put in front
 * of the next chunk, so the chunks of one stream must go through one object in order.
 */
#include "xlsx/xml_repair.h"

#include <cstdint>
#include <cstring>

#include "util/strings.h"

namespace tf::xlsx {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool allowedAscii(unsigned char c) {
  return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

// Reads three bytes from `at`, so callers first make sure that the sequence is three bytes long.
bool isNonCharacter(std::string_view text, size_t at) {  // U+FFFE, U+FFFF
  return static_cast<unsigned char>(text[at]) == 0xEF &&
         static_cast<unsigned char>(text[at + 1]) == 0xBF &&
         (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE;
}

// Where the first byte that needs a look lies: a character to replace or a
// sequence cut by the end of the text. npos when there is none.
size_t firstProblem(std::string_view text) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
      // Subtracting 0x20 sets a byte's high bit when an ASCII byte is below 0x20: 0x0A becomes
      // 0xEA, while 'A', 0x41, becomes 0x21. Tabs and line breaks trip this too and are sorted out
      // by the byte-wise code below.
      bool below0x20 = ((word - kOnes * 0x20) & ~word & kHigh) != 0;
      if ((word & kHigh) == 0 && !below0x20) {
        i += 8;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!allowedAscii(c)) return i;
      ++i;
      continue;
    }
    size_t length = utf8SequenceLength(text, i);
    if (length == 0 || (length == 3 && isNonCharacter(text, i))) return i;
    i += length;
  }
  return std::string_view::npos;
}

// Whether the bytes from `at` to the end start a sequence that more bytes
// could complete.
bool isCutSequence(std::string_view text, size_t at) {
  // The lead byte tells the length. E2 82 at the end has two of three bytes and is cut; E2 41 is
  // broken, as 41 cannot continue it.
  auto c = static_cast<unsigned char>(text[at]);
  size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (need == 0 || at + need <= text.size()) return false;
  for (size_t k = at + 1; k < text.size(); ++k)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return false;
  return true;
}

}  // namespace

// The result may point into the caller's chunk, so that must outlive the use of the view.
std::string_view XmlTextRepair::feed(std::string_view chunk, bool last) {
  std::string joined;
  std::string_view in = chunk;
  if (!carry_.empty()) {
    joined = std::move(carry_);
    carry_.clear();
    joined.append(chunk);
    in = joined;
  }
  size_t problem = firstProblem(in);
  if (problem == std::string_view::npos) {
    if (joined.empty()) return in;
    // `joined` ends with this call, so the text moves to the member before a view of it is
    // returned.
    out_ = std::move(joined);
    return out_;
  }
  out_.assign(in.substr(0, problem));
  for (size_t i = problem; i < in.size();) {
    auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      if (allowedAscii(c)) {
        out_.push_back(static_cast<char>(c));
      } else {
        out_.append(kReplacement);
      }
      ++i;
      continue;
    }
    size_t length = utf8SequenceLength(in, i);
    if (length == 0) {
      // At most three bytes are held back. In the last chunk nothing can complete them, so they
      // are replaced instead.
      if (!last && isCutSequence(in, i)) {
        carry_.assign(in.substr(i));
        break;
      }
      out_.append(kReplacement);
      // Advances by a single byte, so a good character right after a broken lead byte survives.
      ++i;
      continue;
    }
    if (length == 3 && isNonCharacter(in, i)) {
      out_.append(kReplacement);
    } else {
      out_.append(in.substr(i, length));
    }
    i += length;
  }
  return out_;
}

std::string XmlTextRepair::repair(std::string_view text) {
  XmlTextRepair repair;
  return std::string(repair.feed(text, true));
}

}  // namespace tf::xlsx
