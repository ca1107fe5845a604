#include "http/request_stream.h"

#include <algorithm>
#include <cstring>

namespace tf::http {

namespace {

using Clock = SteadyClock;
using platform::SocketWait;
using std::chrono::milliseconds;

// Bytes asked of the transport at once.
constexpr size_t kReadBlock = 4096;

// The wait left until `end`, rounded up so that a wait never ends early.
milliseconds leftUntil(Clock::time_point end) {
  auto left = end - Clock::now();
  if (left <= Clock::duration::zero()) return milliseconds(0);
  return std::chrono::ceil<milliseconds>(left);
}

}  // namespace

ssize_t SocketChannel::receive(char* data, size_t size) {
  return platform::receiveSome(sock_, data, size);
}

ssize_t SocketChannel::send(const char* data, size_t size) {
  return platform::sendSome(sock_, data, size);
}

bool RequestStream::readyNow() const {
  return offset_ < size_ || channel_.buffered() ||
         platform::waitForSocket(channel_.socket(), false, milliseconds(0)) == SocketWait::ready;
}

RequestStream::Wait RequestStream::waitForBytes(Clock::time_point until,
                                                Clock::time_point dropAt) const {
  if (channel_.buffered()) return Wait::kReady;
  const socket_t sock = channel_.socket();
  for (;;) {
    if (Clock::now() >= until) return Wait::kTimedOut;
    SocketWait ready = platform::waitForSocket(sock, false, leftUntil(until), workers_.wake);
    if (ready == SocketWait::ready) return Wait::kReady;
    if (ready == SocketWait::timedOut) continue;
    // Woken: the workers run short or the server stops (or the wait failed).
    const bool stopping = workers_.stopping && workers_.stopping->load();
    if (!workers_.wake || stopping || Clock::now() >= dropAt) return Wait::kDropped;
    ready = platform::waitForSocket(sock, false, leftUntil(std::min(until, dropAt)));
    if (ready == SocketWait::ready) return Wait::kReady;
    if (ready == SocketWait::woken) return Wait::kDropped;
  }
}

RequestStream::Next RequestStream::nextRequest(Clock::time_point waitingSince) {
  // What the peer already sent of this request moves to the buffer's start.
  std::memmove(buffer_.data(), buffer_.data() + offset_, size_ - offset_);
  size_ -= offset_;
  offset_ = 0;
  headEnd_ = 0;
  scanner_.reset();
  chunks_.reset();
  chunked_ = false;
  answerStarted_ = false;

  // A request whose bytes were there at once counts from when the wait for
  // it began, so one that waited in line for a worker has no grace left.
  Clock::time_point headStart = waitingSince;
  if (!readyNow()) {
    if (waitForBytes(waitingSince + limits_.keepAliveIdle, waitingSince + limits_.shortGrace) !=
        Wait::kReady)
      return Next::kEnd;
    headStart = Clock::now();
  }
  deadline_ = Clock::now() + limits_.requestRead;
  for (;;) {
    switch (scanner_.scan(std::string_view(buffer_.data(), size_))) {
      case HeadScanner::State::kComplete:
        headEnd_ = scanner_.headSize();
        chunked_ = scanner_.framing() == BodyFraming::kChunked;
        return Next::kRequest;
      case HeadScanner::State::kRefused:
        spoiled_ = true;
        return Next::kRefused;
      case HeadScanner::State::kIncomplete:
        break;
    }
    auto until = std::min(deadline_, Clock::now() + limits_.readWait);
    if (waitForBytes(until, headStart + limits_.shortGrace) != Wait::kReady || fill() <= 0) {
      spoiled_ = true;
      return Next::kEnd;
    }
  }
}

std::string_view RequestStream::headSoFar() const {
  return std::string_view(buffer_.data(), size_);
}

ssize_t RequestStream::fill() {
  if (size_ == buffer_.size()) {
    // The head scanner refuses a head before it outgrows this.
    const size_t most = limits_.head.headBytes + kReadBlock;
    buffer_.resize(std::min(most, std::max(kReadBlock, buffer_.size() * 2)));
    if (size_ == buffer_.size()) return -1;
  }
  ssize_t n = receiveInto(buffer_.data() + size_, buffer_.size() - size_);
  if (n > 0) size_ += static_cast<size_t>(n);
  return n;
}

ssize_t RequestStream::receiveInto(char* data, size_t size) {
  for (;;) {
    ssize_t n = channel_.receive(data, size);
    if (n > 0) lastBytes_ = Clock::now();
    if (n != ByteChannel::kRetry) return n;
    // Part of a record came: wait for the rest of it.
    auto until = std::min(deadline_, Clock::now() + limits_.readWait);
    if (waitForBytes(until, lastBytes_ + limits_.shortGrace) != Wait::kReady) return -1;
  }
}

bool RequestStream::is_readable() const {
  if (offset_ < size_ || channel_.buffered()) return true;
  auto wait = std::min(leftUntil(deadline_), limits_.readWait);
  return platform::waitForSocket(channel_.socket(), false, wait) == SocketWait::ready;
}

bool RequestStream::is_writable() const {
  return platform::waitForSocket(channel_.socket(), true, limits_.writeWait) == SocketWait::ready;
}

ssize_t RequestStream::read(char* ptr, size_t size) {
  if (offset_ < size_) return takeBuffered(ptr, size);
  if (Clock::now() >= deadline_) return fail();
  auto until = std::min(deadline_, Clock::now() + limits_.readWait);
  if (waitForBytes(until, lastBytes_ + limits_.shortGrace) != Wait::kReady) return fail();
  // Everything buffered was read: the buffer starts over, all of it body.
  offset_ = size_ = headEnd_ = 0;
  if (size >= kReadBlock) {
    ssize_t n = receiveInto(ptr, size);
    if (n <= 0) return fail(n);
    if (!observeBody(ptr, static_cast<size_t>(n))) return fail();
    return n;
  }
  ssize_t n = fill();
  if (n <= 0) return fail(n);
  return takeBuffered(ptr, size);
}

ssize_t RequestStream::takeBuffered(char* ptr, size_t size) {
  const size_t n = std::min(size, size_ - offset_);
  std::memcpy(ptr, buffer_.data() + offset_, n);
  const size_t bodyFrom = std::max(offset_, headEnd_);
  offset_ += n;
  if (offset_ > bodyFrom && !observeBody(buffer_.data() + bodyFrom, offset_ - bodyFrom))
    return fail();
  return static_cast<ssize_t>(n);
}

bool RequestStream::observeBody(const char* data, size_t size) {
  if (!chunked_ || chunks_.done() || chunks_.take(data, size)) return true;
  framingBroken_ = true;
  return false;
}

ssize_t RequestStream::write(const char* ptr, size_t size) {
  if (!answerStarted_) {
    answerStarted_ = true;
    std::string_view start(ptr, std::min<size_t>(size, 13));
    if (start == "HTTP/1.1 400 " || start == "HTTP/1.1 414 ") spoiled_ = true;
  }
  if (!is_writable()) return -1;
  return channel_.send(ptr, size);
}

bool RequestStream::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void RequestStream::drain(milliseconds limit, size_t bytes) {
  platform::endSending(channel_.socket());
  const auto end = Clock::now() + limit;
  char block[kReadBlock];
  for (size_t taken = 0; taken < bytes;) {
    if (!channel_.buffered() && platform::waitForSocket(channel_.socket(), false, leftUntil(end),
                                                        workers_.wake) != SocketWait::ready)
      return;
    ssize_t n = channel_.receive(block, sizeof block);
    if (n == ByteChannel::kRetry) continue;
    if (n <= 0) return;
    taken += static_cast<size_t>(n);
  }
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  platform::peerAddress(channel_.socket(), ip, port);
}

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
  platform::localAddress(channel_.socket(), ip, port);
}

}  // namespace tf::http
