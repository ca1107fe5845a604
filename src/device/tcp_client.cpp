#include "device/tcp_client.h"

#include <asio.hpp>

#include "util/console.h"

namespace tf::device {

namespace {

// Turns "[::1]" into "::1", the form the resolver takes; a host without both brackets passes
// unchanged.
std::string unbracketed(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// A text of digits and points that is no dotted address ("2222", "10.1")
// names no host, though the system's resolver reads it as an old numeric
// shorthand.
bool numericShorthand(const std::string& host) {
  if (host.empty() || host.find_first_not_of("0123456789.") != std::string::npos) return false;
  std::error_code ec;
  (void)asio::ip::make_address_v4(host, ec);
  return static_cast<bool>(ec);
}
}  // namespace

struct TcpClientDevice::Link {
  explicit Link(asio::io_context& io) : socket(io) {}
  asio::ip::tcp::socket socket;
};

// The base class is constructed first, so its event loop exists when the socket is made on it.
TcpClientDevice::TcpClientDevice()
    : DeviceCore(kNetworkRxLimit), link_(std::make_unique<Link>(io())) {}

// Closing has to happen here: once the base destructor runs, link_ is gone and virtual calls no
// longer reach this class.
TcpClientDevice::~TcpClientDevice() {
  if (HoldsConnection()) (void)Close();
}

void TcpClientDevice::Open(const std::string& deviceIp, const std::string& devicePort) {
  DeviceIp = deviceIp;
  DevicePort = devicePort;
  if (HoldsConnection()) return;
  if (auto opened = Init(); !opened) {
    fail(opened.error().message);
    return;
  }
  startThreads();
  SetConnected(false);
}

Result<void> TcpClientDevice::Init() {
  std::error_code ec;
  asio::ip::tcp::resolver resolver(io());
  std::string host = unbracketed(DeviceIp);
  asio::ip::tcp::resolver::results_type found;
  if (numericShorthand(host))
    ec = asio::error::host_not_found;
  else
    found = resolver.resolve(host, DevicePort, ec);
  // Tries the resolved endpoints in turn until one accepts; ec is set only if none does.
  if (!ec) asio::connect(link_->socket, found, ec);
  if (ec) {
    // A separate error code keeps the connect error in ec for the text below.
    std::error_code ignored;
    link_->socket.close(ignored);
    std::string text = "dial tcp " + DeviceIp + ":" + DevicePort + ": " + ec.message();
    console::line("tcp client init failed: " + text);
    return tf::fail(text);
  }
  return {};
}

void TcpClientDevice::beginReceive() {
  // Messages cut by the stream are joined when they are taken (TakeMessages).
  link_->socket.async_read_some(asio::buffer(readBuffer_),
                                [this](const std::error_code& ec, size_t n) {
                                  if (ec) {
                                    fail(ec.message());
                                    return;
                                  }
                                  appendRx(std::string_view(readBuffer_, n));
                                  if (PrintRx.load()) {
                                    console::line("======");
                                    console::line("tcp client rx:  " + PeekRx());
                                  }
                                  if (CloseCommanded()) return;
                                  beginReceive();
                                });
}

void TcpClientDevice::asyncWrite(const std::string& bytes, IoHandler done) {
  // The buffer only refers to bytes, which must stay alive and unchanged until done runs.
  asio::async_write(link_->socket, asio::buffer(bytes), std::move(done));
}

std::error_code TcpClientDevice::closeConnection() {
  std::error_code ec;
  link_->socket.close(ec);
  return ec;
}

std::string TcpClientDevice::alreadyClosedText() const {
  return "close tcp " + DeviceIp + ":" + DevicePort + ": use of closed network connection";
}

void TcpClientDevice::reportWriteFailure(const std::error_code& ec, const std::string& bytes) {
  console::line("tcp client send error: " + ec.message() + " " + bytes);
}

void TcpClientDevice::reportWritten(const std::string& bytes) {
  if (PrintTx.load()) console::line("tcp client tx:  " + bytes);
}

}  // namespace tf::device
