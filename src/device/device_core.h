// DeviceCore: what the three device connections (serial, UDP, TCP client)
// share: the receive and transmit buffers under the device lock, the atomic
// flags, the error that ended the connection, and the two threads.
//
// Threads. The receive thread runs the device's own Asio io_context: every
// read, write and the final close of the connection happen on it, so the
// connection object is only ever touched by one thread. The send thread
// sleeps until bytes are queued (or the device learns where to send them, or
// is closed), hands a copy of the queued bytes to the io_context as one
// write, waits for its outcome and removes the bytes written from the front
// of the transmit buffer.
//
// Locking. The device lock guards RxBuf, TxBuf, the error text and whatever a
// kind keeps beside them (the UDP peer address); it is never held across a
// read, a write, a wait or a call into another layer. Callers that hold MU
// may take it (lock order: MU, then the device lock); the device threads
// never take MU. closeCmd and Connected are atomics.
//
// Close sets closeCmd, lets the send thread finish a pending pass for up to
// 10 ms, closes the connection on the io thread (which fails a pending read
// or write) and joins both threads, so nothing is left running afterwards.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "util/error.h"

namespace asio {
class io_context;
}

namespace tf::device {

// The receive buffer bound of a network device. The intake cycle takes up
// to kNetworkTakeLimit bytes (timing_protocol.h); this bounds what waits when a device sends
// faster than that for a long time.
inline constexpr size_t kNetworkRxLimit = 4 * 1024 * 1024;

// A failed write or read, as the send and receive threads see it.
using IoHandler = std::function<void(const std::error_code&, size_t)>;

class DeviceCore {
 public:
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;
  virtual ~DeviceCore();

  // Appends bytes to TxBuf and wakes the send thread.
  void QueueTx(std::string_view bytes);
  // Copies and empties RxBuf in one step.
  std::string TakeRx();
  // Takes at most `limit` bytes from the front of RxBuf, ending the take
  // after the last `boundary` byte inside the limit when the buffer holds
  // more than the limit (so a message is not cut), and leaves the rest.
  std::string TakeRx(size_t limit, char boundary);
  // Takes whole messages from a stream device: at most `limit` bytes from
  // the front of RxBuf, ending after the last `boundary` byte among them.
  // The text after it, a message still arriving, stays in front of what
  // comes next, unless nothing has arrived for more than `patience` takes:
  // then it is taken as it is, so a device that never ends its last message
  // still has it handed on. `limit` bytes without a boundary are taken as
  // they are.
  std::string TakeMessages(size_t limit, char boundary, int patience);

  // The bytes waiting in each buffer (for tests and diagnostics).
  std::string PeekRx() const;
  std::string PeekTx() const;

  bool Connected() const { return connected_.load(); }
  void SetConnected(bool connected) { connected_.store(connected); }
  bool CloseCommanded() const { return closeCmd_.load(); }
  // The error that ended the open or a thread, if any.
  std::optional<std::string> Err() const;

  // Whether Open started the threads (the device holds a connection).
  bool HoldsConnection() const { return threadsStarted_; }

 protected:
  // `rxLimit`: the most RxBuf keeps; past it the oldest bytes are dropped.
  explicit DeviceCore(size_t rxLimit);

  // Called on the io thread: start the first read; each completed read
  // starts the next one until the device fails or is closed.
  virtual void beginReceive() = 0;
  // Called on the io thread: write the bytes, then call `done`.
  virtual void asyncWrite(const std::string& bytes, IoHandler done) = 0;
  // Called on the io thread: close the connection.
  virtual std::error_code closeConnection() = 0;
  // Text of the error a second Close gives.
  virtual std::string alreadyClosedText() const = 0;

  // Under the device lock: whether queued bytes may be sent now (UDP waits
  // for the peer's address).
  virtual bool readyToSendLocked() const { return true; }
  // Before a write, outside the lock: false leaves the bytes queued until
  // the next wake-up.
  virtual bool prepareSend() { return true; }
  // After a failed or a successful write, outside the lock.
  virtual void reportWriteFailure(const std::error_code& ec, const std::string& bytes) = 0;
  virtual void reportWritten(const std::string& /*bytes*/) {}

  // Starts the receive thread (running the event loop) and the send thread.
  void startThreads();
  // Closes the connection and joins the threads; a second call fails with
  // alreadyClosedText(). Derived destructors call it (ignoring the outcome)
  // before their connection objects go away.
  Result<void> closeDevice();

  // For the receive side, on the io thread.
  void appendRx(std::string_view bytes);
  // Records the error that ends the device, clears Connected and wakes the
  // send thread so that it ends too.
  void fail(const std::string& text);
  bool hasErr() const { return hasErr_.load(); }
  // Wakes the send thread (after the device learned where to send) when
  // bytes wait for it; a busy receiver does not wake an idle sender.
  void wakeSender();
  // Runs `fn` under the device lock.
  template <class Fn>
  auto withLock(Fn&& fn) const {
    std::lock_guard lock(lock_);
    return fn();
  }

  // The device's event loop, run by the receive thread; the connection
  // objects of the kinds are made on it.
  asio::io_context& io();

 private:
  // The event loop and the work guard that keeps it running until Close;
  // kept out of this header so that only the device sources see Asio.
  struct IoLoop;
  void sendLoop();
  // Runs `write` on the io thread and waits for its outcome.
  std::error_code writeOnIoThread(const std::string& bytes, size_t& written);

  mutable std::mutex lock_;
  std::condition_variable txWake_;
  std::condition_variable txEnded_;
  std::string RxBuf;
  uint64_t rxArrivals_ = 0;  // appends to RxBuf so far
  // For TakeMessages: the arrivals when the waiting tail was last seen
  // changing, and the takes it has waited since.
  uint64_t tailArrivals_ = 0;
  int tailWaits_ = 0;
  std::string TxBuf;
  std::optional<std::string> err_;
  const size_t rxLimit_;
  bool senderEnded_ = false;
  // Set on the io thread when the connection is closed; no write is posted
  // after it.
  bool ioClosed_ = false;
  // Counts the wake-ups of the send thread, so that it cannot miss one.
  uint64_t wakeGeneration_ = 0;

  std::atomic<bool> connected_{false};
  std::atomic<bool> closeCmd_{false};
  std::atomic<bool> hasErr_{false};

  std::unique_ptr<IoLoop> loop_;
  std::thread receiveThread_;
  std::thread sendThread_;
  bool threadsStarted_ = false;
  bool closed_ = false;
};

}  // namespace tf::device
