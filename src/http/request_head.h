// HeadScanner: finds where a request head ends in the bytes of a connection
// as they arrive, and holds the head to limits while it grows, so that a peer
// sending endless header lines, one endless line or a head that never ends
// costs at most `headBytes` of memory before it is refused.
//
// It also settles how the body is framed, the way the server's parser will
// read it: a request whose framing could be read two ways (a length beside
// chunks, two different lengths, a transfer coding other than "chunked",
// white space before a field's colon, a line not ended by CR LF, a folded
// line) is refused rather than guessed at.
//
// Not thread-safe; one per connection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tf::http {

struct HeadLimits {
  size_t requestLine = 8 << 10;  // the request (or status) line, CR LF included (414 beyond)
  size_t headerLine = 8 << 10;   // one header line (431 beyond)
  size_t headerCount = 100;      // header lines (431 beyond)
  size_t headBytes = 32 << 10;   // the whole head, request line included (431 beyond)
};

enum class BodyFraming { kNone, kLength, kChunked };

// Why a head is refused: the status to answer and the text of "Err".
struct HeadRefusal {
  int status = 0;
  std::string message;
};

// Whose head is scanned: a request the server reads, or an answer a client
// reads (what the refusals' texts name).
enum class HeadOf { kRequest, kAnswer };

class HeadScanner {
 public:
  explicit HeadScanner(const HeadLimits& limits, HeadOf of = HeadOf::kRequest)
      : limits_(limits), of_(of) {}

  enum class State { kIncomplete, kComplete, kRefused };

  // Starts over for the next request.
  void reset();
  // Scans `head`, the bytes of this request from its first one on, past what
  // earlier calls scanned (each call passes the same bytes and maybe more).
  State scan(std::string_view head);

  // After kComplete: the head's length, its final CR LF included.
  size_t headSize() const { return scanned_; }
  BodyFraming framing() const { return framing_; }
  // After kRefused.
  const HeadRefusal& refusal() const { return refusal_; }

 private:
  State refuse(int status, std::string message);
  std::string subject() const;    // "request" or "answer"
  std::string malformed() const;  // "bad request: " or "bad answer: "
  // Checks one whole line (without its CR LF); false when it refused.
  bool takeHeaderLine(std::string_view line);

  const HeadLimits& limits_;
  const HeadOf of_;
  size_t scanned_ = 0;  // bytes of whole lines scanned
  size_t lines_ = 0;    // lines scanned, the request line included
  bool hasLength_ = false;
  std::string length_;
  bool chunked_ = false;
  BodyFraming framing_ = BodyFraming::kNone;
  HeadRefusal refusal_;
};

// The method and target of a request line, or of the start of one; empty
// parts where it has none. For the request log of a refused head.
struct RequestLineParts {
  std::string_view method;
  std::string_view target;
};
RequestLineParts requestLineParts(std::string_view head);

}  // namespace tf::http
