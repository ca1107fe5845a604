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

#include "http/chunked_framing.h"
#include "http/connection_limits.h"
#include "http/request_head.h"
#include "platform/socket_io.h"

namespace tf::http {

using SteadyClock = std::chrono::steady_clock;

// The transport under a connection: the socket itself, or TLS over it.
class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // The socket that waits watch.
  virtual socket_t socket() const = 0;
  // Whether bytes already taken off the socket (a decoded TLS record) wait
  // to be read.
  virtual bool buffered() const { return false; }
  // Reads what has arrived, called once the socket is readable or buffered()
  // holds: the count, 0 when the peer closed, kRetry when nothing could be
  // read yet (a TLS record not complete), else negative.
  static constexpr ssize_t kRetry = -2;
  virtual ssize_t receive(char* data, size_t size) = 0;
  // Sends some of the bytes, called once the socket is writable: the count,
  // negative on failure.
  virtual ssize_t send(const char* data, size_t size) = 0;
};

// Plain TCP.
class SocketChannel final : public ByteChannel {
 public:
  explicit SocketChannel(socket_t sock) : sock_(sock) {}
  socket_t socket() const override { return sock_; }
  ssize_t receive(char* data, size_t size) override;
  ssize_t send(const char* data, size_t size) override;

 private:
  socket_t sock_;
};

// What the server tells its connections about its workers: `wake` is raised
// while they run short, and `stopping` holds once the server stops.
struct WorkerSignal {
  const platform::WakeSignal* wake = nullptr;
  const std::atomic<bool>* stopping = nullptr;
};

class RequestStream final : public httplib::Stream {
 public:
  RequestStream(ByteChannel& channel, const ConnectionLimits& limits, WorkerSignal workers)
      : channel_(channel),
        limits_(limits),
        workers_(workers),
        scanner_(limits.head),
        chunks_(limits.chunkLine) {}

  enum class Next {
    kRequest,  // a head is buffered whole: the parser may read the request
    kRefused,  // the head broke a limit: answer refusal(), then close
    kEnd,      // close: the peer left, stayed silent or was dropped
  };
  // Waits for the next request, from `waitingSince` (when the connection
  // arrived, or when the previous answer ended) at most `keepAliveIdle`, and
  // reads its head.
  Next nextRequest(SteadyClock::time_point waitingSince);
  const HeadRefusal& refusal() const { return scanner_.refusal(); }
  // The bytes of the current request's head that have arrived (for the log
  // of a refused one).
  std::string_view headSoFar() const;

  // Whether the connection cannot carry another request: a read failed, a
  // limit was broken, or the request could not be parsed, so where the next
  // one starts is unknown.
  bool spoiled() const { return spoiled_; }
  // Whether a body broke the chunked framing's limits.
  bool framingBroken() const { return framingBroken_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return channel_.socket(); }

  // Writes all of `bytes`; false when the peer does not take them in time.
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
  bool readyNow() const;
  // Receives into the buffer: the count, 0 when the peer closed, negative
  // on failure.
  ssize_t fill();
  ssize_t receiveInto(char* data, size_t size);
  ssize_t takeBuffered(char* ptr, size_t size);
  // Passes body bytes through the chunked framing; false when it broke.
  bool observeBody(const char* data, size_t size);
  ssize_t fail(ssize_t result = -1) {
    spoiled_ = true;
    return result;
  }

  ByteChannel& channel_;
  const ConnectionLimits& limits_;
  WorkerSignal workers_;
  HeadScanner scanner_;
  std::string buffer_;  // [offset_, size_) not yet read by the parser
  size_t offset_ = 0;
  size_t size_ = 0;
  size_t headEnd_ = 0;  // where the current request's body starts in buffer_
  SteadyClock::time_point deadline_ = SteadyClock::now();
  SteadyClock::time_point lastBytes_ = SteadyClock::now();
  bool chunked_ = false;
  ChunkedFraming chunks_;
  bool answerStarted_ = false;
  bool spoiled_ = false;
  bool framingBroken_ = false;
};

}  // namespace tf::http
