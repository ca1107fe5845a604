// MessageBuffer: the bytes of one connection on their way to an HTTP parser
// (the server's for requests, the client's for answers). It holds each
// message's head whole, scanned within HeadLimits, before the parser reads
// any of it, so the parser only ever keeps a bounded head; and it follows the
// chunked framing of the body as the parser reads it, so no line of it grows
// past its limit. The waiting (deadlines, readiness) is its owner's.
// Not thread-safe; one per connection.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <string_view>

#include "http/chunked_framing.h"
#include "http/request_head.h"

namespace tf::http {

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

class MessageBuffer {
 public:
  MessageBuffer(ByteChannel& channel, const HeadLimits& head, HeadOf of, size_t chunkLine)
      : channel_(channel), headLimits_(head), scanner_(head, of), chunks_(chunkLine) {}

  ByteChannel& channel() const { return channel_; }

  // Starts the next message: what was received of it moves to the front.
  void startMessage();
  // Scans what has arrived of the head. On kComplete the body's framing is
  // known; a head that only announced the next one (an interim answer, 1xx)
  // is passed over with skipHead() and the next one scanned.
  HeadScanner::State scanHead();
  void skipHead();
  const HeadRefusal& refusal() const { return scanner_.refusal(); }
  // The bytes of the message's head that have arrived.
  std::string_view headSoFar() const { return std::string_view(buffer_.data(), size_); }
  // After scanHead() gave kComplete: the head just scanned.
  std::string_view completeHead() const {
    return std::string_view(buffer_.data() + headStart_, bodyStart_ - headStart_);
  }

  // Whether received bytes wait for the parser.
  bool hasBuffered() const { return offset_ < size_; }
  // Receives into the buffer (for the head, or once the parser took all it
  // held): what ByteChannel::receive gives.
  ssize_t fill();
  // Gives the parser buffered bytes: the count, or -1 when the body's
  // framing broke a limit.
  ssize_t take(char* ptr, size_t size);
  // Receives body bytes straight into the parser's buffer, once the parser
  // took all that was buffered: as ByteChannel::receive, or -1 when the
  // framing broke a limit.
  ssize_t receiveBody(char* ptr, size_t size);
  bool framingBroken() const { return framingBroken_; }

  // Bytes asked of the transport at once.
  static constexpr size_t kBlock = 4096;

 private:
  bool observeBody(const char* data, size_t size);

  ByteChannel& channel_;
  const HeadLimits& headLimits_;
  HeadScanner scanner_;
  std::string buffer_;  // [offset_, size_) not yet read by the parser
  size_t offset_ = 0;
  size_t size_ = 0;
  size_t headStart_ = 0;  // where the head being scanned starts in buffer_
  size_t bodyStart_ = 0;  // where the body starts in buffer_, once the head is complete
  bool headDone_ = false;
  bool chunked_ = false;
  ChunkedFraming chunks_;
  bool framingBroken_ = false;
};

// An httplib stream over a MessageBuffer: what the server's and the
// client's streams share. Writes are gathered (up to kOutBlock) and sent
// together by flush(), or when more comes than fits, so that a head and a
// short body leave in one send; each send is bounded by the socket's own
// send time limit. The socket's addresses are read once.
class BufferedStream : public httplib::Stream {
 public:
  BufferedStream(ByteChannel& channel, const HeadLimits& head, HeadOf of, size_t chunkLine,
                 std::chrono::milliseconds writeWait)
      : message_(channel, head, of, chunkLine), writeWait_(writeWait) {}

  bool is_writable() const override;
  ssize_t write(const char* ptr, size_t size) override;
  // Sends what the writes gathered; false when the peer did not take it (or
  // an earlier send failed).
  bool flush();
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return message_.channel().socket(); }

  static constexpr size_t kOutBlock = 64 << 10;

 protected:
  MessageBuffer message_;

 private:
  struct Address {
    bool known = false;
    std::string ip;
    int port = 0;
  };
  bool sendAll(const char* data, size_t size);

  std::chrono::milliseconds writeWait_;
  std::string out_;
  bool sendFailed_ = false;
  mutable Address remote_;
  mutable Address local_;
};

}  // namespace tf::http
