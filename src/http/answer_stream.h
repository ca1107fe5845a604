// AnswerStream: a connection to a peer (the host station, the platform) as
// the HTTP client reads and writes it, with the answer's head read whole
// within limits before the client parses it and the lines of a chunked
// answer bounded as they pass, so that a peer whose headers never end, or
// whose chunk-size line never ends, costs a bounded amount of memory. The
// body's size is the caller's to bound (it sees the body as it arrives).
// Each wait is bounded by `readWait` or `writeWait`; a deadline for the
// whole call is the caller's. Used by one call's thread.
#pragma once

#include <httplib.h>

#include <chrono>
#include <optional>

#include "http/message_buffer.h"

namespace tf::http {

struct AnswerLimits {
  HeadLimits head{.requestLine = 1024,  // the status line
                  .headerLine = 16 << 10,
                  .headerCount = 100,
                  .headBytes = 64 << 10};
  size_t chunkLine = 1024;
  std::chrono::milliseconds readWait{15000};
  std::chrono::milliseconds writeWait{15000};
};

class AnswerStream final : public BufferedStream {
 public:
  AnswerStream(ByteChannel& channel, const AnswerLimits& limits)
      : BufferedStream(channel, limits.head, HeadOf::kAnswer, limits.chunkLine, limits.writeWait),
        limits_(limits) {}

  // Why the answer was refused while it arrived (its head or its framing
  // broke a limit), if it was.
  const std::optional<HeadRefusal>& refusal() const { return refusal_; }

  bool is_readable() const override;
  ssize_t read(char* ptr, size_t size) override;

 private:
  // Waits up to `readWait` for bytes and receives them into the buffer.
  ssize_t fill();
  // Receives the answer's head whole; false when it could not be had.
  bool readHead();
  ssize_t refuse(HeadRefusal why);

  const AnswerLimits& limits_;
  bool headRead_ = false;
  std::optional<HeadRefusal> refusal_;
};

}  // namespace tf::http
