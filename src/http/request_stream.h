// RequestStream: one connection's bytes as the server's request parser reads
// them, with every limit that protects the station from the peer:
//  - each request's head is read whole, within HeadLimits, before the parser
//    sees any of it, so the parser only ever holds a bounded head;
//  - the lines of a chunked body are bounded as they pass (ChunkedFraming);
//  - the whole request must arrive within `requestRead` of its first byte,
//    and each wait for bytes is bounded by `readWait`;
//  - while the server's workers run short (its wake signal raised), a peer
//    slow to send is dropped, whatever it is in the middle of: the wait for
//    its next request, its head, or its body.
// It sits on a ByteChannel, so the same limits hold on any transport (plain
// TCP, TLS). Used by the connection's worker thread only.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "http/connection_limits.h"
#include "http/message_buffer.h"
#include "platform/socket_io.h"

namespace tf::http {

using SteadyClock = std::chrono::steady_clock;

// What the server tells its connections about its workers: `wake` is raised
// while they run short, `stopping` holds once the server stops, and `few`
// while so few are busy that the processors have room for a worker that
// watches its connection instead of sleeping.
struct WorkerSignal {
  const platform::WakeSignal* wake = nullptr;
  const std::atomic<bool>* stopping = nullptr;
  const std::atomic<bool>* few = nullptr;
};

class RequestStream final : public BufferedStream {
 public:
  RequestStream(ByteChannel& channel, const ConnectionLimits& limits, WorkerSignal workers)
      : BufferedStream(channel, limits.head, HeadOf::kRequest, limits.chunkLine, limits.writeWait),
        limits_(limits),
        workers_(workers) {}

  enum class Next {
    kRequest,  // a head is buffered whole: the parser may read the request
    kRefused,  // the head broke a limit: answer refusal(), then close
    kEnd,      // close: the peer left, stayed silent or was dropped
  };
  // Sends what the previous answer left gathered, waits for the next
  // request, from `waitingSince` (when the connection arrived, for its
  // `first` request, or when the previous answer ended) at most
  // `keepAliveIdle`, and reads its head.
  Next nextRequest(SteadyClock::time_point waitingSince, bool first);
  const HeadRefusal& refusal() const { return message_.refusal(); }
  // The bytes of the current request's head that have arrived (for the log
  // of a refused one).
  std::string_view headSoFar() const { return message_.headSoFar(); }

  // Whether the connection cannot carry another request: a read failed, a
  // limit was broken, or the request could not be parsed, so where the next
  // one starts is unknown.
  bool spoiled() const { return spoiled_; }

  bool is_readable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;

  // Writes and sends all of `bytes`; false when the peer does not take them
  // in time.
  bool writeAll(std::string_view bytes);
  // Reads and drops what the peer still sends, until it closes, `limit`
  // passes or `bytes` were read: lets a peer that is still sending read an
  // answer that refused its request before the connection closes.
  void drain(std::chrono::milliseconds limit, size_t bytes);

 private:
  enum class Wait { kReady, kTimedOut, kDropped };
  // Waits until bytes can be read, at most until `until`; while workers run
  // short, a wait that goes on past `dropAt` is dropped.
  Wait waitForBytes(SteadyClock::time_point until, SteadyClock::time_point dropAt) const;
  // Whether the next request's bytes came while the worker watched the
  // socket for a moment without sleeping, which it does only when the
  // client sent its last request soon after the answer before.
  bool cameWhileWatched(bool first);
  // The buffer's fill(), waiting for the rest of a TLS record.
  ssize_t fill();
  ssize_t fail(ssize_t result = -1) {
    spoiled_ = true;
    return result;
  }

  const ConnectionLimits& limits_;
  WorkerSignal workers_;
  SteadyClock::time_point deadline_ = SteadyClock::now();
  SteadyClock::time_point lastBytes_ = SteadyClock::now();
  bool answerStarted_ = false;
  bool spoiled_ = false;
  // How long the client took to send its last request after the answer
  // before it, and how the watches for the next one have fared.
  SteadyClock::duration lastGap_ = SteadyClock::duration::max();
  unsigned missedWatches_ = 0;
  unsigned watchesToSkip_ = 0;
};

}  // namespace tf::http
