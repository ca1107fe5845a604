// Serves a test's HTTP server (httplib's, plain or TLS, or the station's
// ConnectionServer) on a thread of its own while this lives: the server is
// stopped and its thread joined on every way out of the test, and never
// stopped before it runs (a stop that came first would leave it serving).
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace tf::test {

class Serving {
 public:
  // Binds `server` to a free port of `host` and serves it; throws
  // std::runtime_error when no port can be bound.
  Serving(httplib::Server& server, const std::string& host);
  // Serves `server`, bound already (bind_to_port).
  explicit Serving(httplib::Server& server);
  // stop()
  ~Serving();
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

  // The bound port; 0 when the server was bound by its owner.
  int port() const { return port_; }
  // Stops the server and waits for its thread; nothing the second time.
  void stop();

 private:
  void start();

  httplib::Server& server_;
  int port_ = 0;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace tf::test
