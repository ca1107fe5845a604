// ConnectionServer: a cpp-httplib server that a device on the LAN cannot
// stall with slow or idle connections.
//  - One worker per connection, started when a connection arrives (up to
//    `maxWorkers`), so idle keep-alive connections and slow senders do not
//    keep a fresh request waiting for a worker.
//  - A whole request (head and body) must arrive within `requestRead` of its
//    first byte; each wait for bytes is also bounded by `readWait`.
//  - A connection waits at most `keepAliveIdle` for its next request, and
//    at most a second while three quarters of the workers are taken.
// Handlers run on the connection's worker; a handler that leaves a request
// body unread calls closeConnectionAfterAnswer() so that the rest of the body
// is never read as a next request.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace tf::http {

struct ConnectionLimits {
  std::chrono::milliseconds requestRead{30000};
  std::chrono::milliseconds readWait{5000};
  std::chrono::milliseconds writeWait{5000};
  std::chrono::milliseconds keepAliveIdle{5000};
  size_t maxWorkers = 512;
};

class ConnectionServer : public httplib::Server {
 public:
  explicit ConnectionServer(ConnectionLimits limits = {});
  ~ConnectionServer() override;

  const ConnectionLimits& limits() const { return limits_; }

  // Binds the port like bind_to_port() and makes its queue of connections
  // not yet accepted as long as the system allows, so that a burst of
  // connections does not leave a fresh one waiting for a retry of its
  // handshake. Serve with listen_after_bind().
  bool bindPort(const std::string& host, int port);

  class Workers;

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Waits until the next request's first bytes arrive; false when the
  // connection is to be closed (idle too long, workers short, server stopping,
  // peer gone).
  bool waitForRequest(socket_t sock, bool buffered) const;

  ConnectionLimits limits_;
  std::shared_ptr<Workers> workers_;
};

// Makes the connection that runs the current request close after its answer.
void closeConnectionAfterAnswer();

}  // namespace tf::http
