#include "http/answer_stream.h"

#include "platform/socket_io.h"

namespace tf::http {

namespace {

// Interim answers (1xx) passed over before the answer; more is no peer's
// business.
constexpr int kMostInterimAnswers = 4;

constexpr std::string_view kBadFraming =
    "the answer's chunked framing is malformed or a line of it is too long";

bool isInterim(std::string_view head) {
  return head.size() > 9 && head.starts_with("HTTP/1.") && head[9] == '1';
}

}  // namespace

bool AnswerStream::is_readable() const {
  return message_.hasBuffered() || message_.channel().buffered() ||
         platform::waitForSocket(socket(), false, limits_.readWait) == platform::SocketWait::ready;
}

ssize_t AnswerStream::fill() {
  for (;;) {
    if (!message_.channel().buffered() &&
        platform::waitForSocket(socket(), false, limits_.readWait) != platform::SocketWait::ready)
      return -1;
    ssize_t n = message_.fill();
    if (n != ByteChannel::kRetry) return n;
  }
}

ssize_t AnswerStream::refuse(HeadRefusal why) {
  refusal_ = std::move(why);
  return -1;
}

bool AnswerStream::readHead() {
  headRead_ = true;
  message_.startMessage();
  for (int interim = 0;;) {
    switch (message_.scanHead()) {
      case HeadScanner::State::kComplete:
        if (!isInterim(message_.completeHead())) return true;
        break;
      case HeadScanner::State::kRefused:
        refuse(message_.refusal());
        return false;
      case HeadScanner::State::kIncomplete:
        if (fill() <= 0) return false;
        continue;
    }
    if (++interim > kMostInterimAnswers) {
      refuse({0, "too many interim answers before the answer"});
      return false;
    }
    message_.skipHead();
  }
}

ssize_t AnswerStream::read(char* ptr, size_t size) {
  // The request leaves whole before its answer is awaited.
  if (!flush()) return -1;
  if (!headRead_ && !readHead()) return -1;
  if (!message_.hasBuffered()) {
    for (;;) {
      if (!message_.channel().buffered() &&
          platform::waitForSocket(socket(), false, limits_.readWait) != platform::SocketWait::ready)
        return -1;
      ssize_t n = size >= MessageBuffer::kBlock ? message_.receiveBody(ptr, size) : message_.fill();
      if (n == ByteChannel::kRetry) continue;
      if (message_.framingBroken()) return refuse({0, std::string(kBadFraming)});
      if (n <= 0 || size >= MessageBuffer::kBlock) return n;
      break;
    }
  }
  ssize_t n = message_.take(ptr, size);
  if (n < 0) return refuse({0, std::string(kBadFraming)});
  return n;
}

}  // namespace tf::http
