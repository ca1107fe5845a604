// ChunkedFraming: follows the framing of a chunked body through the bytes
// the server's parser reads, and tells when a peer stretches a line of it: a
// chunk-size line (with its extensions), the CR LF that ends a chunk or the
// line after the last chunk. The parser keeps each such line whole in memory,
// so an endless one would cost memory without end; the data of the chunks
// passes unseen. Not thread-safe; one per request.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tf::http {

class ChunkedFraming {
 public:
  explicit ChunkedFraming(size_t maxLine = 1024) : maxLine_(maxLine) {}

  // Takes the next bytes of the body; false once a line is longer than the
  // limit or a chunk size is no hexadecimal number that fits.
  bool take(const char* data, size_t size);
  // Starts over for the next body.
  void reset() {
    state_ = State::kSize;
    line_ = 0;
    sizeDigits_ = true;
    size_ = 0;
  }
  // Whether the body's end (the empty line after the last chunk) has passed.
  bool done() const { return state_ == State::kDone; }

 private:
  enum class State { kSize, kData, kDataEnd, kTrailer, kDone };
  // Counts one more byte of the current line; false past the limit.
  bool grow() { return ++line_ <= maxLine_; }

  const size_t maxLine_;
  State state_ = State::kSize;
  size_t line_ = 0;         // bytes of the current line so far
  bool sizeDigits_ = true;  // still reading the size's digits
  uint64_t size_ = 0;       // the chunk size read so far, then what is left of it
};

}  // namespace tf::http
