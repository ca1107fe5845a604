/*
 * Tries each address that localhost resolves to until one accepts; the socket closes on return,
 * and nothing is sent.
 */
#include "device/tcp_probe.h"

#include <asio.hpp>

namespace tf::device {

bool AcceptsTcpOnLocalhost(const std::string& port) {
  asio::io_context io;
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(io);
  auto endpoints = resolver.resolve("localhost", port, ec);
  if (ec) return false;
  asio::ip::tcp::socket socket(io);
  asio::connect(socket, endpoints, ec);
  return !ec;
}

}  // namespace tf::device
