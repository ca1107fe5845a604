// A TCP relay on loopback that stands between a client and a server and
// records what passes: the client connects to the relay's port, the relay
// connects on to the server and copies bytes both ways unchanged. Tests read
// what a listener on the network would see, and send a recorded client's
// bytes again later (a replay).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tf::test {

class TrafficRelay {
 public:
  // Listens on a free port of `listenHost` (a loopback address) and relays
  // to `targetPort` on `targetHost`.
  explicit TrafficRelay(int targetPort, const std::string& targetHost = "127.0.0.1",
                        const std::string& listenHost = "127.0.0.1");
  ~TrafficRelay();
  TrafficRelay(const TrafficRelay&) = delete;
  TrafficRelay& operator=(const TrafficRelay&) = delete;

  int port() const { return port_; }

  // What one relayed connection carried so far, each way.
  struct Connection {
    std::string fromClient;
    std::string fromServer;
  };
  std::vector<Connection> connections() const;
  // Every byte relayed so far, both ways, all connections.
  std::string allBytes() const;

  // Opens a new connection to the server, sends `bytes` as they are and
  // gives what came back until the server closed the connection or `limit`
  // passed.
  std::string replay(const std::string& bytes, std::chrono::milliseconds limit) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::string listenHost_;
  int port_ = 0;
  std::thread acceptor_;
};

}  // namespace tf::test
