#include "support/relay.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <condition_variable>

namespace tf::test {

using asio::ip::tcp;

struct TrafficRelay::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::endpoint target;
  mutable std::mutex mutex;
  std::vector<Connection> connections;
  std::vector<std::thread> pumps;
  std::vector<std::shared_ptr<tcp::socket>> sockets;
  std::atomic<bool> stopping{false};

  // Copies bytes from one socket to the other until either side ends,
  // recording them in connection `index`.
  void pump(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to, size_t index,
            bool clientSide) {
    char buffer[16384];
    for (;;) {
      asio::error_code ec;
      size_t n = from->read_some(asio::buffer(buffer), ec);
      if (ec || n == 0) break;
      {
        std::lock_guard lock(mutex);
        auto& c = connections[index];
        (clientSide ? c.fromClient : c.fromServer).append(buffer, n);
      }
      asio::write(*to, asio::buffer(buffer, n), ec);
      if (ec) break;
    }
    asio::error_code ignored;
    to->shutdown(tcp::socket::shutdown_send, ignored);
  }
};

TrafficRelay::TrafficRelay(int targetPort, const std::string& targetHost,
                           const std::string& listenHost)
    : state_(std::make_shared<State>()), listenHost_(listenHost) {
  state_->target =
      tcp::endpoint(asio::ip::make_address(targetHost), static_cast<unsigned short>(targetPort));
  tcp::endpoint here(asio::ip::make_address(listenHost), 0);
  state_->acceptor.open(here.protocol());
  state_->acceptor.bind(here);
  state_->acceptor.listen();
  port_ = state_->acceptor.local_endpoint().port();
  acceptor_ = std::thread([state = state_] {
    for (;;) {
      auto client = std::make_shared<tcp::socket>(state->io);
      asio::error_code ec;
      state->acceptor.accept(*client, ec);
      if (ec || state->stopping) return;
      auto server = std::make_shared<tcp::socket>(state->io);
      server->connect(state->target, ec);
      if (ec) continue;
      client->set_option(tcp::no_delay(true));
      server->set_option(tcp::no_delay(true));
      std::lock_guard lock(state->mutex);
      size_t index = state->connections.size();
      state->connections.emplace_back();
      state->sockets.push_back(client);
      state->sockets.push_back(server);
      state->pumps.emplace_back(
          [state, client, server, index] { state->pump(client, server, index, true); });
      state->pumps.emplace_back(
          [state, client, server, index] { state->pump(server, client, index, false); });
    }
  });
}

TrafficRelay::~TrafficRelay() {
  state_->stopping = true;
  asio::error_code ignored;
  // One last connection wakes the acceptor, which then sees it should stop.
  {
    tcp::socket poke(state_->io);
    poke.connect(
        tcp::endpoint(asio::ip::make_address(listenHost_), static_cast<unsigned short>(port_)),
        ignored);
  }
  acceptor_.join();
  state_->acceptor.close(ignored);
  std::vector<std::thread> pumps;
  {
    std::lock_guard lock(state_->mutex);
    // Shut down, not closed: the pumps still use them until they end.
    for (auto& socket : state_->sockets) socket->shutdown(tcp::socket::shutdown_both, ignored);
    pumps.swap(state_->pumps);
  }
  for (auto& pump : pumps) pump.join();
}

std::vector<TrafficRelay::Connection> TrafficRelay::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

std::string TrafficRelay::allBytes() const {
  std::string all;
  for (const auto& c : connections()) all += c.fromClient + c.fromServer;
  return all;
}

std::string TrafficRelay::replay(const std::string& bytes, std::chrono::milliseconds limit) const {
  asio::io_context io;
  tcp::socket socket(io);
  asio::error_code ec;
  socket.connect(state_->target, ec);
  if (ec) return {};
  asio::write(socket, asio::buffer(bytes), ec);
  // Reads on a thread of its own, stopped at the limit by closing the socket.
  std::string answer;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread reader([&] {
    char buffer[16384];
    for (;;) {
      asio::error_code readError;
      size_t n = socket.read_some(asio::buffer(buffer), readError);
      if (readError || n == 0) break;
      std::lock_guard lock(mutex);
      answer.append(buffer, n);
    }
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    done.wait_for(lock, limit, [&] { return finished; });
  }
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
  reader.join();
  return answer;
}

}  // namespace tf::test
