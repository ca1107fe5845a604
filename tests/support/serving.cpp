#include "support/serving.h"

#include <chrono>
#include <stdexcept>

namespace tf::test {

Serving::Serving(httplib::Server& server, const std::string& host) : server_(server) {
  port_ = server_.bind_to_any_port(host);
  if (port_ <= 0) throw std::runtime_error("test server: cannot listen on " + host);
  start();
}

Serving::Serving(httplib::Server& server) : server_(server) {
  start();
}

Serving::~Serving() {
  stop();
}

void Serving::start() {
  thread_ = std::thread([this] {
    server_.listen_after_bind();
    ended_ = true;
  });
  // stop() reaches only a server that runs: wait until it does, or until it
  // has ended already (it could not serve).
  while (!server_.is_running() && !ended_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Serving::stop() {
  if (!thread_.joinable()) return;
  server_.stop();
  thread_.join();
}

}  // namespace tf::test
