// ConnectionServer: a cpp-httplib server that a device on the LAN cannot
// stall or fill with slow, idle, endless or oversized requests.
//  - One worker per connection, started when a connection arrives (up to
//    `maxWorkers`), so idle keep-alive connections and slow senders do not
//    keep a fresh request waiting for a worker.
//  - Each request is read through a RequestStream: its head whole and within
//    limits before the parser sees it (431, 414, 400 or 501 beyond them, in
//    the answer envelope, then the connection closes), the lines of a
//    chunked body bounded, the whole request within `requestRead` of its
//    first byte and each wait within `readWait`.
//  - A connection waits at most `keepAliveIdle` for its next request. While
//    three quarters of the workers are taken, a connection whose next request
//    has not arrived whole within `shortGrace` closes, and so does one whose
//    body stalls that long: slow senders give way to fresh requests.
//  - One host holds at most `connectionsPerHost` connections at once (this
//    PC's loopback clients `connectionsPerLocalHost`); a connection beyond
//    is answered 503 and closed.
// Handlers run on the connection's worker; a handler that leaves a request
// body unread calls closeConnectionAfterAnswer() so that the rest of the body
// is never read as a next request.
// With serveTls(), every connection is TLS with a pre-shared key (tls_psk.h):
// its handshake runs on its worker within `readWait`, and one that fails (or
// comes beyond its host's connections) closes without an answer; the limits
// above then hold for the requests inside it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "http/connection_limits.h"

namespace tf::http {

class TlsServerContext;

class ConnectionServer : public httplib::Server {
 public:
  explicit ConnectionServer(ConnectionLimits limits = {});
  ~ConnectionServer() override;

  const ConnectionLimits& limits() const { return limits_; }

  // Called for each answer that the server gives by itself, before any
  // handler could see the request (a refused head, a host with too many
  // connections), as the server's logger is for the others.
  using RefusalLogger = std::function<void(const httplib::Request&, const httplib::Response&,
                                           double elapsedMicroseconds)>;
  void setRefusalLogger(RefusalLogger logger) { refusalLogger_ = std::move(logger); }

  // Binds the port like bind_to_port() and makes its queue of connections
  // not yet accepted as long as the system allows, so that a burst of
  // connections does not leave a fresh one waiting for a retry of its
  // handshake. Serve with listen_after_bind().
  bool bindPort(const std::string& host, int port);

  // Serves every connection as TLS with the context's pre-shared keys; call
  // before serving.
  void serveTls(std::shared_ptr<const TlsServerContext> context);

  class Workers;
  class Hosts;

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
  std::shared_ptr<Workers> workers_;
  std::unique_ptr<Hosts> hosts_;
  RefusalLogger refusalLogger_;
  std::shared_ptr<const TlsServerContext> tls_;
};

// Makes the connection that runs the current request close after its answer.
void closeConnectionAfterAnswer();

// Sends what the answer to the current request has written so far, so that
// its client has it before what the station does after the answer (the
// request log). A send that fails ends the connection after the request.
void sendAnswerSoFar();

// Whether the TLS connection that runs the current request was made with a
// key the station no longer holds (a new key was made, another event file
// opened): such a connection may do nothing more. False on plain
// connections.
bool connectionKeyRevoked();

}  // namespace tf::http
