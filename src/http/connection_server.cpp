#include "http/connection_server.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/socket_io.h"

namespace tf::http {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool closeAfterAnswer = false;

using platform::SocketWait;

SocketWait waitFor(socket_t sock, bool forWriting, std::chrono::milliseconds wait,
                   const platform::WakeSignal* wake = nullptr) {
  return platform::waitForSocket(sock, forWriting, wait, wake);
}

// The socket of one connection as the server's request parser reads it:
// buffered reads that fail once the request's deadline has passed.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(socket_t sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

  void startRequest() {
    deadline_ = Clock::now() + limits_.requestRead;
    answerStarted_ = false;
  }
  bool hasBuffered() const { return offset_ < size_; }
  // Whether the connection cannot carry another request: a read failed (the
  // deadline passed, the peer went silent or away), or the request could
  // not be parsed, so where the next one starts is unknown.
  bool spoiled() const { return spoiled_; }

  bool is_readable() const override {
    return hasBuffered() || waitFor(sock_, false, readWait()) == SocketWait::ready;
  }
  bool is_writable() const override {
    return waitFor(sock_, true, limits_.writeWait) == SocketWait::ready;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (hasBuffered()) return takeBuffered(ptr, size);
    if (Clock::now() >= deadline_ || !is_readable()) return fail();
    if (size >= buffer_.size()) {
      ssize_t n = recv(ptr, size);
      return n <= 0 ? fail(n) : n;
    }
    ssize_t n = recv(buffer_.data(), buffer_.size());
    if (n <= 0) return fail(n);
    offset_ = 0;
    size_ = static_cast<size_t>(n);
    return takeBuffered(ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!answerStarted_) {
      answerStarted_ = true;
      std::string_view start(ptr, std::min<size_t>(size, 13));
      if (start == "HTTP/1.1 400 " || start == "HTTP/1.1 414 ") spoiled_ = true;
    }
    if (!is_writable()) return -1;
    return platform::sendSome(sock_, ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    platform::peerAddress(sock_, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    platform::localAddress(sock_, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  // The wait for the next bytes: the per-read limit, cut at the deadline.
  std::chrono::milliseconds readWait() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return std::max(std::chrono::milliseconds(0), std::min(left, limits_.readWait));
  }
  ssize_t recv(char* ptr, size_t size) { return platform::receiveSome(sock_, ptr, size); }
  ssize_t fail(ssize_t result = -1) {
    spoiled_ = true;
    return result;
  }
  ssize_t takeBuffered(char* ptr, size_t size) {
    size_t n = std::min(size, size_ - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  socket_t sock_;
  const ConnectionLimits& limits_;
  Clock::time_point deadline_ = Clock::now();
  std::array<char, 4096> buffer_{};
  size_t offset_ = 0;
  size_t size_ = 0;
  bool answerStarted_ = false;
  bool spoiled_ = false;
};

}  // namespace

// The server's task queue: a worker thread per connection, started on demand
// up to a limit; beyond it, connections wait in line. While three quarters of
// the workers are taken, the wake-up signal is raised and idle connections
// close; once the queue shuts down it stays raised.
class ConnectionServer::Workers : public httplib::TaskQueue {
 public:
  explicit Workers(size_t max) : max_(std::max<size_t>(max, 4)) {}
  ~Workers() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    // Each waiting worker takes one job; a job beyond them gets a new worker.
    if (jobs_.size() <= idle_) {
      cond_.notify_one();
    } else if (threads_.size() < max_) {
      threads_.emplace_back([this] { run(); });
    }
    updatePressure();
  }

  void shutdown() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      if (!pressure_) signal(true);
      pressure_ = true;
      threads.swap(threads_);
    }
    cond_.notify_all();
    for (auto& t : threads) t.join();
  }

  // Raised while idle connections should close.
  const platform::WakeSignal& wake() const { return wake_; }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      cond_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      ++busy_;
      updatePressure();
      lock.unlock();
      job();
      lock.lock();
      --busy_;
      updatePressure();
    }
  }

  // Called with the lock held.
  void updatePressure() {
    if (stopping_) return;
    bool now = busy_ + jobs_.size() >= max_ - max_ / 4;
    if (now != pressure_) signal(now);
    pressure_ = now;
  }
  void signal(bool on) {
    if (on)
      wake_.raise();
    else
      wake_.lower();
  }

  const size_t max_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  size_t busy_ = 0;
  bool pressure_ = false;
  bool stopping_ = false;
  platform::WakeSignal wake_;
};

ConnectionServer::ConnectionServer(ConnectionLimits limits)
    : limits_(limits), workers_(std::make_shared<Workers>(limits.maxWorkers)) {
  auto seconds = [](std::chrono::milliseconds ms) {
    return std::max<time_t>(1, static_cast<time_t>((ms.count() + 999) / 1000));
  };
  set_read_timeout(seconds(limits_.readWait));
  set_write_timeout(seconds(limits_.writeWait));
  set_keep_alive_timeout(seconds(limits_.keepAliveIdle));
  // The queue lives as long as the server; the library deletes what this
  // gives it, so it gets a forwarding shell.
  new_task_queue = [workers = workers_] {
    struct Shell : httplib::TaskQueue {
      explicit Shell(std::shared_ptr<Workers> w) : workers(std::move(w)) {}
      void enqueue(std::function<void()> fn) override { workers->enqueue(std::move(fn)); }
      void shutdown() override { workers->shutdown(); }
      std::shared_ptr<Workers> workers;
    };
    return new Shell(workers);
  };
}

ConnectionServer::~ConnectionServer() = default;

bool ConnectionServer::bindPort(const std::string& host, int port) {
  if (!bind_to_port(host, port)) return false;
  // Listening again on a listening socket sets its backlog anew.
  platform::listenWithLongestQueue(svr_sock_);
  return true;
}

bool ConnectionServer::waitForRequest(socket_t sock, bool buffered) const {
  if (buffered) return true;
  if (svr_sock_ == INVALID_SOCKET) return false;
  const auto start = Clock::now();
  SocketWait ready = waitFor(sock, false, limits_.keepAliveIdle, &workers_->wake());
  if (ready != SocketWait::woken || svr_sock_ == INVALID_SOCKET) return ready == SocketWait::ready;
  // Workers are short: a connection that has been idle a while closes now;
  // a newer one gets the rest of a short grace to send its request.
  constexpr auto kGrace = std::chrono::milliseconds(1000);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return waited < kGrace && waitFor(sock, false, kGrace - waited) == SocketWait::ready;
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, limits_);
  bool ok = false;
  for (size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!waitForRequest(sock, stream.hasBuffered())) break;
    stream.startRequest();
    closeAfterAnswer = false;
    bool closed = false;
    ok = process_request(stream, left == 1, closed, nullptr);
    if (!ok || closed || closeAfterAnswer || stream.spoiled()) break;
  }
  platform::closeConnection(sock);
  return ok;
}

void closeConnectionAfterAnswer() {
  closeAfterAnswer = true;
}

}  // namespace tf::http
