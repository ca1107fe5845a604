#include "http/connection_server.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/access.h"
#include "http/envelope.h"
#include "http/request_stream.h"
#include "http/status_text.h"
#include "http/tls_psk.h"
#include "platform/socket_io.h"
#include "platform/thread_scheduling.h"

namespace tf::http {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool closeAfterAnswer = false;
// Whether the TLS connection of the current request was made with a key the
// station no longer holds.
thread_local bool keyRevoked = false;
// When the connection that the worker runs was accepted.
thread_local Clock::time_point acceptedAt;
// The stream of the request that the worker runs.
thread_local RequestStream* currentStream = nullptr;

// A served TLS connection's bytes through its session. Its socket does not
// block: reads wait in the request stream, writes here (within `writeWait`),
// so that no peer holds a worker past the stream's limits.
class ServerTlsChannel final : public ByteChannel {
 public:
  ServerTlsChannel(TlsServerSession& session, socket_t sock, std::chrono::milliseconds writeWait)
      : session_(session), sock_(sock), writeWait_(writeWait) {}
  socket_t socket() const override { return sock_; }
  bool buffered() const override { return session_.pending(); }
  ssize_t receive(char* data, size_t size) override {
    for (;;) {
      ssize_t n = session_.read(data, size);
      if (n == TlsServerSession::kWantRead) return kRetry;
      if (n != TlsServerSession::kWantWrite) return n;
      if (!ready(true)) return -1;
    }
  }
  ssize_t send(const char* data, size_t size) override {
    for (;;) {
      ssize_t n = session_.write(data, size);
      if (n > 0) return n;
      if (n != TlsServerSession::kWantRead && n != TlsServerSession::kWantWrite) return -1;
      if (!ready(n == TlsServerSession::kWantWrite)) return -1;
    }
  }

 private:
  bool ready(bool forWriting) const {
    return platform::waitForSocket(sock_, forWriting, writeWait_) == platform::SocketWait::ready;
  }
  TlsServerSession& session_;
  socket_t sock_;
  std::chrono::milliseconds writeWait_;
};

// The time slice a worker asks for: the shortest that Linux grants.
constexpr auto kWorkerSlice = std::chrono::microseconds(100);

// A connection of a peer that may still be sending is closed after its
// answer only once the peer had this long to read it.
constexpr auto kDrainTime = std::chrono::milliseconds(1000);
constexpr size_t kDrainBytes = 256 << 10;

// The answer to a request the server refuses by itself: the envelope, and
// the connection closes.
std::string refusalAnswer(int status, std::string_view message) {
  std::string body = Envelope::failure(message).json();
  std::string text = "HTTP/1.1 " + std::to_string(status) + " ";
  text.append(statusText(status));
  text.append("\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ");
  text.append(std::to_string(body.size()));
  text.append("\r\nConnection: close\r\n\r\n");
  return text + body;
}

}  // namespace

// The server's task queue: a worker thread per connection, started on demand
// up to a limit; beyond it, connections wait in line. While three quarters of
// the workers are taken, the wake-up signal is raised and idle connections
// close; once the queue shuts down it stays raised. A worker runs each job
// with acceptedAt set to when its connection was queued.
class ConnectionServer::Workers : public httplib::TaskQueue {
 public:
  explicit Workers(size_t max) : max_(std::max<size_t>(max, 4)) {}
  ~Workers() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(fn), Clock::now()});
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

  // Raised while slow and idle connections should close.
  WorkerSignal signal() const { return {&wake_, &stopping_, &few_}; }

 private:
  void run() {
    // A worker sleeps between requests and works a few microseconds on
    // each: with short slices it runs soon after its request wakes it, also
    // on a processor that another program keeps busy.
    platform::askForShortTimeSlices(kWorkerSlice);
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
      acceptedAt = job.queuedAt;
      job.run();
      lock.lock();
      --busy_;
      updatePressure();
    }
  }

  // Called with the lock held.
  void updatePressure() {
    few_.store(busy_ + jobs_.size() <= watchers_, std::memory_order_relaxed);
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
  struct Job {
    std::function<void()> run;
    Clock::time_point queuedAt;
  };
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  size_t busy_ = 0;
  bool pressure_ = false;
  std::atomic<bool> stopping_ = false;  // set under mutex_, read without it too
  // Whether at most `watchers_` workers are busy; set under mutex_.
  const size_t watchers_ = std::max(1u, std::thread::hardware_concurrency() / 2);
  std::atomic<bool> few_ = true;
  platform::WakeSignal wake_;
};

// The connections open from each host.
class ConnectionServer::Hosts {
 public:
  // Counts a connection from `ip`; false, counting nothing, when the host
  // already holds `limit`.
  bool take(const std::string& ip, size_t limit) {
    std::lock_guard lock(mutex_);
    size_t& count = open_[ip];
    if (count >= limit) return false;
    ++count;
    return true;
  }
  void give(const std::string& ip) {
    std::lock_guard lock(mutex_);
    auto found = open_.find(ip);
    if (found != open_.end() && --found->second == 0) open_.erase(found);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, size_t> open_;
};

ConnectionServer::ConnectionServer(ConnectionLimits limits)
    : limits_(limits),
      workers_(std::make_shared<Workers>(limits.maxWorkers)),
      hosts_(std::make_unique<Hosts>()) {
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

void ConnectionServer::serveTls(std::shared_ptr<const TlsServerContext> context) {
  tls_ = std::move(context);
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  const auto accepted = acceptedAt;
  std::string ip;
  int port = 0;
  platform::peerAddress(sock, ip, port);
  const bool local = isLocalClient(ip);
  const bool room =
      hosts_->take(ip, local ? limits_.connectionsPerLocalHost : limits_.connectionsPerHost);

  // TLS: the handshake first, here on the connection's own worker, within
  // the wait for one read. A client that holds no key of this station, or
  // comes beyond its host's connections, gets no answer at all.
  std::unique_ptr<TlsServerSession> session;
  if (tls_) {
    session = std::make_unique<TlsServerSession>(*tls_, sock);
    if (!room || !session->handshake(limits_.readWait)) {
      if (room) hosts_->give(ip);
      platform::closeConnection(sock);
      return false;
    }
  }
  SocketChannel plain(sock);
  std::unique_ptr<ServerTlsChannel> secure;
  if (session) secure = std::make_unique<ServerTlsChannel>(*session, sock, limits_.writeWait);
  ByteChannel& channel = secure ? static_cast<ByteChannel&>(*secure) : plain;
  RequestStream stream(channel, limits_, workers_->signal());

  // Answers a request before the parser saw it; with `drain`, lets a peer
  // that is still sending read the answer before the connection closes.
  auto refuse = [&](int status, std::string_view message, Clock::time_point since, bool drain) {
    std::string answer = refusalAnswer(status, message);
    if (stream.writeAll(answer) && drain) stream.drain(kDrainTime, kDrainBytes);
    if (!refusalLogger_) return;
    auto parts = requestLineParts(stream.headSoFar());
    httplib::Request req;
    req.method = std::string(parts.method);
    req.path = std::string(parts.target.substr(0, parts.target.find('?')));
    req.remote_addr = ip;
    httplib::Response res;
    res.status = status;
    auto elapsed = std::chrono::duration<double, std::micro>(Clock::now() - since);
    refusalLogger_(req, res, elapsed.count());
  };

  if (!room) {
    refuse(503, "too many connections from this host: try again", accepted, false);
    platform::closeConnection(sock);
    return false;
  }
  bool ok = false;
  bool drain = false;
  bool idle = false;
  // A TLS client can send its request only once the handshake is done.
  auto waitingSince = session ? Clock::now() : accepted;
  for (size_t left = keep_alive_max_count_; left > 0; --left) {
    if (svr_sock_ == INVALID_SOCKET) break;
    auto next = stream.nextRequest(waitingSince, left == keep_alive_max_count_);
    if (next == RequestStream::Next::kEnd) {
      idle = true;
      break;
    }
    if (next == RequestStream::Next::kRefused) {
      refuse(stream.refusal().status, stream.refusal().message, waitingSince, true);
      break;
    }
    closeAfterAnswer = false;
    keyRevoked = session && !session->keyStillHeld();
    bool closed = false;
    currentStream = &stream;
    ok = process_request(stream, left == 1, closed, nullptr);
    currentStream = nullptr;
    if (!stream.flush()) ok = false;
    // A request refused before its body was read (or cut off in it) may
    // leave the peer sending.
    drain = closeAfterAnswer || stream.spoiled();
    if (!ok || closed || drain) break;
    waitingSince = Clock::now();
  }
  // A TLS connection closed after an answer ends with the closing alert (an
  // answer without a length ends there); one closed idle ends without, so
  // that a client keeping it sees it closed before it sends again.
  if (session && !idle) session->closeGracefully();
  if (drain) stream.drain(kDrainTime, kDrainBytes);
  hosts_->give(ip);
  platform::closeConnection(sock);
  return ok;
}

void closeConnectionAfterAnswer() {
  closeAfterAnswer = true;
}

void sendAnswerSoFar() {
  if (currentStream) currentStream->flush();
}

bool connectionKeyRevoked() {
  return keyRevoked;
}

}  // namespace tf::http
