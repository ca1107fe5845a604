#include "http/chunked_framing.h"

#include <algorithm>
#include <limits>

namespace tf::http {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ChunkedFraming::take(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    switch (state_) {
      case State::kSize: {
        if (!grow()) return false;
        const int digit = hexValue(c);
        if (sizeDigits_ && digit >= 0) {
          if (size_ > std::numeric_limits<uint64_t>::max() >> 4) return false;
          size_ = size_ * 16 + static_cast<uint64_t>(digit);
          break;
        }
        // The size is hexadecimal digits from the line's first byte, ended by
        // an extension, blanks or the line's end: what the parser reads as a
        // number (it would take a sign, blanks or "0x" too) is then the same.
        if (line_ == 1 || (sizeDigits_ && c != ';' && c != ' ' && c != '\t' && c != '\r'))
          return false;
        sizeDigits_ = false;
        if (c == '\n') {
          state_ = size_ == 0 ? State::kTrailer : State::kData;
          line_ = 0;
          sizeDigits_ = true;
        }
        break;
      }
      case State::kData: {
        const uint64_t n = std::min<uint64_t>(size_, size - i);
        size_ -= n;
        i += static_cast<size_t>(n) - 1;
        if (size_ == 0) state_ = State::kDataEnd;
        break;
      }
      case State::kDataEnd:
      case State::kTrailer:
        if (!grow()) return false;
        if (c != '\n') break;
        if (state_ == State::kDataEnd) {
          state_ = State::kSize;
        } else if (line_ <= 2) {
          state_ = State::kDone;  // the empty line after the last chunk
        }
        line_ = 0;
        break;
      case State::kDone:
        return true;  // what follows is the next request's
    }
  }
  return true;
}

}  // namespace tf::http
