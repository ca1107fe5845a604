#include "http/request_stream.h"

#include <algorithm>

namespace tf::http {

namespace {

using Clock = SteadyClock;
using platform::SocketWait;
using std::chrono::milliseconds;

// The wait left until `end`, rounded up so that a wait never ends early.
milliseconds leftUntil(Clock::time_point end) {
  auto left = end - Clock::now();
  if (left <= Clock::duration::zero()) return milliseconds(0);
  return std::chrono::ceil<milliseconds>(left);
}

// A client that sent its request within kWatchWhenWithin of the answer
// before is likely to send its next one as soon: the worker watches the
// connection for up to kWatchFor before it sleeps, since going to sleep and
// being woken again costs more (above all on a virtual machine, where waking
// a sleeping processor goes through the host) and a client on another
// processor waits for it. A watch that saw nothing come is tried again only
// after twice as many requests as the last time, up to kMostWatchesSkipped,
// so that a client a little too slow costs little; a connection that goes
// quiet costs one watch, and an idle one none. A client that runs on the
// worker's own processor is never watched for, and no connection while the
// server has more busy workers than half the processors.
constexpr auto kWatchWhenWithin = std::chrono::microseconds(100);
constexpr auto kWatchFor = std::chrono::microseconds(50);
constexpr unsigned kMostWatchesSkipped = 32;
// A look at the socket takes a microsecond or so; one that took longer than
// kWatchStep means that the processor was taken away meanwhile: while the
// machine is that busy, a watch costs others their processor and its client
// the wait for the worker's next turn, so the next kWatchesSkippedWhenBusy
// requests are waited for asleep.
constexpr auto kWatchStep = std::chrono::microseconds(250);
constexpr unsigned kWatchesSkippedWhenBusy = 256;

}  // namespace

bool RequestStream::cameWhileWatched(bool first) {
  if (first || lastGap_ > kWatchWhenWithin || message_.channel().buffered()) return false;
  if (!workers_.few || !workers_.few->load(std::memory_order_relaxed)) return false;
  if (watchesToSkip_ > 0) {
    --watchesToSkip_;
    return false;
  }
  // A client on this very processor could not send while its worker
  // watched.
  if (platform::receivedOnThisProcessor(socket())) return false;
  const auto start = Clock::now();
  for (auto last = start, now = start; now < start + kWatchFor; last = now) {
    if (platform::waitForSocket(socket(), false, milliseconds(0)) == SocketWait::ready) {
      missedWatches_ = 0;
      return true;
    }
    now = Clock::now();
    if (now - last > kWatchStep) {
      // The worker lost its processor to another program: one that sleeps
      // is given it back sooner when its bytes come.
      watchesToSkip_ = kWatchesSkippedWhenBusy;
      return false;
    }
  }
  missedWatches_ = std::min(missedWatches_ + 1, 5u);
  watchesToSkip_ = std::min(1u << missedWatches_, kMostWatchesSkipped);
  return false;
}

RequestStream::Wait RequestStream::waitForBytes(Clock::time_point until,
                                                Clock::time_point dropAt) const {
  if (message_.channel().buffered()) return Wait::kReady;
  const socket_t sock = socket();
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

RequestStream::Next RequestStream::nextRequest(Clock::time_point waitingSince, bool first) {
  if (!flush()) return Next::kEnd;
  message_.startMessage();
  answerStarted_ = false;

  // The head of a connection's first request counts from when the
  // connection came, so one that waited in line for a worker has no grace
  // left; a later one from when its first bytes came.
  Clock::time_point headStart = waitingSince;
  if (!message_.hasBuffered()) {
    if (!cameWhileWatched(first) && waitForBytes(waitingSince + limits_.keepAliveIdle,
                                                 waitingSince + limits_.shortGrace) != Wait::kReady)
      return Next::kEnd;
    lastGap_ = Clock::now() - waitingSince;
    if (!first) headStart = Clock::now();
    deadline_ = Clock::now() + limits_.requestRead;
    if (fill() <= 0) return Next::kEnd;
  } else {
    deadline_ = Clock::now() + limits_.requestRead;
  }
  for (;;) {
    switch (message_.scanHead()) {
      case HeadScanner::State::kComplete:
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

ssize_t RequestStream::fill() {
  for (;;) {
    ssize_t n = message_.fill();
    if (n > 0) lastBytes_ = Clock::now();
    if (n != ByteChannel::kRetry) return n;
    // Part of a record came: wait for the rest of it.
    auto until = std::min(deadline_, Clock::now() + limits_.readWait);
    if (waitForBytes(until, lastBytes_ + limits_.shortGrace) != Wait::kReady) return -1;
  }
}

bool RequestStream::is_readable() const {
  if (message_.hasBuffered() || message_.channel().buffered()) return true;
  auto wait = std::min(leftUntil(deadline_), limits_.readWait);
  return platform::waitForSocket(socket(), false, wait) == SocketWait::ready;
}

ssize_t RequestStream::read(char* ptr, size_t size) {
  // What was written goes first: a reply the peer waits for before it sends
  // more (100 Continue).
  if (!flush()) return fail();
  if (message_.hasBuffered()) {
    ssize_t n = message_.take(ptr, size);
    return n < 0 ? fail() : n;
  }
  for (;;) {
    if (Clock::now() >= deadline_) return fail();
    auto until = std::min(deadline_, Clock::now() + limits_.readWait);
    if (waitForBytes(until, lastBytes_ + limits_.shortGrace) != Wait::kReady) return fail();
    ssize_t n = size >= MessageBuffer::kBlock ? message_.receiveBody(ptr, size) : message_.fill();
    if (n == ByteChannel::kRetry) continue;
    if (n <= 0) return fail(n);
    lastBytes_ = Clock::now();
    if (size >= MessageBuffer::kBlock) return n;
    n = message_.take(ptr, size);
    return n < 0 ? fail() : n;
  }
}

ssize_t RequestStream::write(const char* ptr, size_t size) {
  if (!answerStarted_) {
    answerStarted_ = true;
    std::string_view start(ptr, std::min<size_t>(size, 13));
    if (start == "HTTP/1.1 400 " || start == "HTTP/1.1 414 ") spoiled_ = true;
  }
  return BufferedStream::write(ptr, size);
}

bool RequestStream::writeAll(std::string_view bytes) {
  return write(bytes.data(), bytes.size()) >= 0 && flush();
}

void RequestStream::drain(milliseconds limit, size_t bytes) {
  flush();
  platform::endSending(socket());
  const auto end = Clock::now() + limit;
  char block[MessageBuffer::kBlock];
  ByteChannel& channel = message_.channel();
  for (size_t taken = 0; taken < bytes;) {
    if (!channel.buffered() && platform::waitForSocket(socket(), false, leftUntil(end),
                                                       workers_.wake) != SocketWait::ready)
      return;
    ssize_t n = channel.receive(block, sizeof block);
    if (n == ByteChannel::kRetry) continue;
    if (n <= 0) return;
    taken += static_cast<size_t>(n);
  }
}

}  // namespace tf::http
