#include "device/tcp_client.h"

#include "util/console.h"

namespace tf::device {

namespace {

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
  asio::error_code ec;
  (void)asio::ip::make_address_v4(host, ec);
  return static_cast<bool>(ec);
}
}  // namespace

TcpClientDevice::TcpClientDevice() : DeviceCore(kNetworkRxLimit), Connection(io_) {}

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
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(io_);
  std::string host = unbracketed(DeviceIp);
  asio::ip::tcp::resolver::results_type found;
  if (numericShorthand(host))
    ec = asio::error::host_not_found;
  else
    found = resolver.resolve(host, DevicePort, ec);
  if (!ec) asio::connect(Connection, found, ec);
  if (ec) {
    asio::error_code ignored;
    Connection.close(ignored);
    std::string text = "dial tcp " + DeviceIp + ":" + DevicePort + ": " + ec.message();
    console::line("tcp client init failed: " + text);
    return tf::fail(text);
  }
  return {};
}

void TcpClientDevice::beginReceive() {
  // Messages cut by the stream are joined when they are taken (TakeMessages).
  Connection.async_read_some(asio::buffer(readBuffer_),
                             [this](const asio::error_code& ec, size_t n) {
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
  asio::async_write(Connection, asio::buffer(bytes), std::move(done));
}

asio::error_code TcpClientDevice::closeConnection() {
  asio::error_code ec;
  Connection.close(ec);
  return ec;
}

std::string TcpClientDevice::alreadyClosedText() const {
  return "close tcp " + DeviceIp + ":" + DevicePort + ": use of closed network connection";
}

void TcpClientDevice::reportWriteFailure(const asio::error_code& ec, const std::string& bytes) {
  console::line("tcp client send error: " + ec.message() + " " + bytes);
}

void TcpClientDevice::reportWritten(const std::string& bytes) {
  if (PrintTx.load()) console::line("tcp client tx:  " + bytes);
}

}  // namespace tf::device
