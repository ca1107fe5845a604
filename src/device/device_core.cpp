/*
 * Moves bytes between two buffers and a connection: QueueTx fills TxBuf and wakes sendLoop, which
 * posts a write to the io thread and blocks until its outcome is known. On the way in, appendRx
 * fills RxBuf and the Take methods empty it. An error or a close reaches the send thread through
 * flags that its waits test. Queued bytes leave only after startThreads, and a started device must
 * go through closeDevice before it is destroyed.
 */
#include "device/device_core.h"

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <future>

namespace tf::device {

struct DeviceCore::IoLoop {
  asio::io_context context;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
};

DeviceCore::DeviceCore(size_t rxLimit) : rxLimit_(rxLimit), loop_(std::make_unique<IoLoop>()) {}

// Closes nothing itself: closeConnection is virtual and the derived part is already gone here, and
// destroying a thread that is still joinable ends the program.
DeviceCore::~DeviceCore() = default;

asio::io_context& DeviceCore::io() {
  return loop_->context;
}

void DeviceCore::QueueTx(std::string_view bytes) {
  {
    std::lock_guard lock(lock_);
    TxBuf.append(bytes);
    ++wakeGeneration_;
  }
  txWake_.notify_all();
}

std::string DeviceCore::TakeRx() {
  std::lock_guard lock(lock_);
  std::string taken;
  taken.swap(RxBuf);
  return taken;
}

std::string DeviceCore::TakeRx(size_t limit, char boundary) {
  std::lock_guard lock(lock_);
  if (RxBuf.size() <= limit) {
    std::string taken;
    taken.swap(RxBuf);
    return taken;
  }
  size_t end = limit;
  // With limit 10 and boundary ';', "abc;de;fghijk" gives its first 7 bytes; with no boundary
  // among the first 10, all 10 are taken.
  if (size_t last = std::string_view(RxBuf).substr(0, limit).rfind(boundary);
      last != std::string_view::npos)
    end = last + 1;
  std::string taken = RxBuf.substr(0, end);
  RxBuf.erase(0, end);
  return taken;
}

std::string DeviceCore::TakeMessages(size_t limit, char boundary, int patience) {
  std::lock_guard lock(lock_);
  if (RxBuf.empty()) return {};
  size_t end = std::string_view(RxBuf).substr(0, limit).rfind(boundary);
  if (end != std::string_view::npos) {
    ++end;
  } else if (RxBuf.size() > limit) {
    end = limit;
  } else {
    // Only the start of a message: it waits while more keeps arriving.
    if (tailArrivals_ != rxArrivals_) tailArrivals_ = rxArrivals_, tailWaits_ = 0;
    // With patience 2 and no new arrivals, the tail is held back for two calls and handed over at
    // the third; an append in between starts the count again.
    if (++tailWaits_ <= patience) return {};
    end = RxBuf.size();
  }
  tailArrivals_ = rxArrivals_;
  tailWaits_ = 0;
  std::string taken = RxBuf.substr(0, end);
  RxBuf.erase(0, end);
  return taken;
}

std::string DeviceCore::PeekRx() const {
  std::lock_guard lock(lock_);
  return RxBuf;
}

std::string DeviceCore::PeekTx() const {
  std::lock_guard lock(lock_);
  return TxBuf;
}

std::optional<std::string> DeviceCore::Err() const {
  std::lock_guard lock(lock_);
  return err_;
}

void DeviceCore::appendRx(std::string_view bytes) {
  std::lock_guard lock(lock_);
  RxBuf.append(bytes);
  ++rxArrivals_;
  if (RxBuf.size() > rxLimit_) RxBuf.erase(0, RxBuf.size() - rxLimit_);
}

void DeviceCore::fail(const std::string& text) {
  {
    std::lock_guard lock(lock_);
    // The first error is kept; later ones do not replace it. The flag is set under the lock so
    // that a send thread about to wait cannot miss it.
    if (!err_) err_ = text;
    hasErr_.store(true);
  }
  connected_.store(false);
  txWake_.notify_all();
}

void DeviceCore::wakeSender() {
  bool waiting;
  {
    std::lock_guard lock(lock_);
    // Raised under the lock, so a send thread between prepareSend and its wait sees the change
    // even though the notify came too early for it.
    ++wakeGeneration_;
    waiting = !TxBuf.empty();
  }
  if (waiting) txWake_.notify_all();
}

void DeviceCore::startThreads() {
  // Without the guard, run() would return as soon as no work was pending, and later writes would
  // have no thread to run them.
  loop_->guard.emplace(asio::make_work_guard(loop_->context));
  threadsStarted_ = true;
  receiveThread_ = std::thread([this] {
    beginReceive();
    // Runs until Close drops the work guard; every read, write and the
    // close itself run here.
    for (;;) {
      // An exception from a handler leaves run(), so the loop enters it again: the close posted
      // later still needs this thread.
      try {
        loop_->context.run();
        return;
      } catch (const std::exception& e) {
        fail(e.what());
      }
    }
  });
  sendThread_ = std::thread([this] {
    sendLoop();
    {
      std::lock_guard lock(lock_);
      senderEnded_ = true;
    }
    txEnded_.notify_all();
  });
}

void DeviceCore::sendLoop() {
  for (;;) {
    std::string bytes;
    uint64_t generation;
    {
      std::unique_lock lock(lock_);
      txWake_.wait(lock, [&] {
        return closeCmd_.load() || hasErr_.load() || (!TxBuf.empty() && readyToSendLocked());
      });
      if (hasErr_.load()) {
        connected_.store(false);
        return;
      }
      if (TxBuf.empty() || !readyToSendLocked()) return;  // closed with nothing to send
      // A copy, so that QueueTx can append while the write runs without the lock. The generation
      // is read in the same locked step, so a wake-up during prepareSend is noticed below.
      bytes = TxBuf;
      generation = wakeGeneration_;
    }
    if (!prepareSend()) {
      // The bytes stay queued; wait for the next wake-up (new bytes, a new
      // peer address or Close) instead of retrying in a loop.
      std::unique_lock lock(lock_);
      txWake_.wait(lock, [&] {
        return closeCmd_.load() || hasErr_.load() || wakeGeneration_ != generation;
      });
      if (closeCmd_.load()) return;
      continue;
    }
    size_t written = 0;
    std::error_code ec = writeOnIoThread(bytes, written);
    if (ec) {
      // A write cut short by Close is no failure worth a line.
      if (!closeCmd_.load()) reportWriteFailure(ec, bytes);
      fail(ec.message());
      return;
    }
    reportWritten(bytes);
    {
      std::lock_guard lock(lock_);
      // Only this thread removes bytes from TxBuf, so those written are still at its front; bytes
      // queued meanwhile stay for the next pass.
      TxBuf.erase(0, std::min(written, TxBuf.size()));
    }
    if (closeCmd_.load() && PeekTx().empty()) return;
  }
}

std::error_code DeviceCore::writeOnIoThread(const std::string& bytes, size_t& written) {
  std::promise<std::pair<std::error_code, size_t>> outcome;
  auto future = outcome.get_future();
  {
    // Posted under the lock so that it is either queued before the close
    // (and runs before the io thread ends) or not at all.
    std::lock_guard lock(lock_);
    if (ioClosed_) return make_error_code(asio::error::bad_descriptor);
    // The captured locals outlive the write because this function blocks on the future. asyncWrite
    // must therefore call its handler exactly once: without a call the send thread would wait
    // forever, and a second one would make set_value throw.
    asio::post(loop_->context, [this, &bytes, &outcome] {
      asyncWrite(bytes, [&outcome](const std::error_code& ec, size_t n) {
        outcome.set_value({ec, n});
      });
    });
  }
  auto [ec, n] = future.get();
  written = n;
  return ec;
}

// Must not run on either device thread, which would then wait for itself, and calls must not
// overlap, as closed_ is a plain bool.
Result<void> DeviceCore::closeDevice() {
  if (closed_) return tf::fail(alreadyClosedText(), ErrorCode::kAlreadyClosed);
  closed_ = true;
  {
    std::lock_guard lock(lock_);
    closeCmd_.store(true);
    ++wakeGeneration_;
  }
  // No io thread exists to run a posted close, so the connection is closed right here.
  if (!threadsStarted_) {
    std::error_code ec = closeConnection();
    if (ec) return tf::fail(ec.message());
    return {};
  }
  txWake_.notify_all();
  {
    // Bytes queued just before the close still leave if the send thread
    // gets to them within 10 ms.
    std::unique_lock lock(lock_);
    txEnded_.wait_for(lock, std::chrono::milliseconds(10), [&] { return senderEnded_; });
  }
  std::promise<std::error_code> closed;
  auto future = closed.get_future();
  asio::post(loop_->context, [this, &closed] {
    {
      std::lock_guard lock(lock_);
      ioClosed_ = true;
    }
    closed.set_value(closeConnection());
  });
  std::error_code ec = future.get();
  // Dropped only after the close has run, and before the joins, since run() does not return while
  // the guard is held.
  loop_->guard.reset();
  sendThread_.join();
  receiveThread_.join();
  if (ec) return tf::fail(ec.message());
  return {};
}

}  // namespace tf::device
