#include "device/udp.h"

#include <asio.hpp>

#include "util/console.h"

namespace tf::device {

namespace {
constexpr size_t kLargestDatagram = 65536;
// Datagrams taken in one pass of the receive handler at the most.
constexpr size_t kBurst = 256;
// Room for the datagrams that arrive while the receive thread waits for a
// core (the system may grant less).
constexpr int kReceiveBuffer = 4 * 1024 * 1024;

}  // namespace

struct UdpDevice::Link {
  explicit Link(asio::io_context& io) : socket(io) {}
  asio::ip::udp::socket socket;
  asio::ip::udp::endpoint sender;
  // Where the next datagram goes; set by prepareSend on the send thread and
  // read by the write on the io thread, which the send thread waits for.
  asio::ip::udp::endpoint target;
};

UdpDevice::UdpDevice()
    : DeviceCore(kNetworkRxLimit),
      link_(std::make_unique<Link>(io())),
      readBuffer_(kLargestDatagram) {}

UdpDevice::~UdpDevice() {
  if (HoldsConnection()) (void)Close();
}

std::string UdpDevice::DeviceIp() const {
  return withLock([&] { return deviceIp_; });
}

void UdpDevice::Open(const std::string& pcLocalPort, const std::string& devicePort) {
  PcLocalPort = pcLocalPort;
  DevicePort = devicePort;
  if (HoldsConnection()) return;
  if (auto opened = Init(); !opened) {
    fail(opened.error().message);
    return;
  }
  devicePortForSend_ = devicePort;
  startThreads();
  SetConnected(false);
}

Result<void> UdpDevice::Init() {
  std::error_code ec;
  asio::ip::udp::resolver resolver(io());
  auto found = resolver.resolve(asio::ip::udp::v4(), "0.0.0.0", PcLocalPort,
                                asio::ip::resolver_base::passive, ec);
  if (!ec && found.empty()) ec = asio::error::host_not_found;
  if (ec) {
    console::line("ResolveUDPAddr error: " + ec.message());
    return tf::fail(ec.message());
  }
  asio::ip::udp::endpoint local = found.begin()->endpoint();
  link_->socket.open(local.protocol(), ec);
  if (!ec) link_->socket.bind(local, ec);
  if (!ec) link_->socket.non_blocking(true, ec);
  if (!ec) {
    std::error_code ignored;
    link_->socket.set_option(asio::socket_base::receive_buffer_size(kReceiveBuffer), ignored);
  }
  if (ec) {
    std::error_code ignored;
    link_->socket.close(ignored);
    console::line("ListenUDP error: " + ec.message());
    return tf::fail(ec.message());
  }
  return {};
}

void UdpDevice::beginReceive() {
  link_->socket.async_receive_from(
      asio::buffer(readBuffer_), link_->sender,
      [this](const std::error_code& ec, size_t n) { onDatagram(ec, n); });
}

void UdpDevice::onDatagram(const std::error_code& ec, size_t size) {
  if (ec) {
    fail(ec.message());
    return;
  }
  // Takes every datagram that already waits before going back to the event
  // loop, so a busy device costs one wake-up per burst.
  std::string bytes(readBuffer_.data(), size);
  for (size_t count = 0; count < kBurst; ++count) {
    std::error_code more;
    size_t got = link_->socket.receive_from(asio::buffer(readBuffer_), link_->sender, 0, more);
    if (more) break;
    bytes.append(readBuffer_.data(), got);
  }
  std::string ip = link_->sender.address().to_string();
  std::erase(ip, ' ');
  withLock([&] { deviceIp_ = ip; });
  appendRx(bytes);
  // Bytes waiting for the device's address may leave now.
  wakeSender();
  if (hasErr()) {
    SetConnected(false);
    return;
  }
  if (PrintRx.load()) {
    console::line("udp get DeviceIp: " + ip);
    console::line("======");
    console::line("rx:  " + PeekRx());
  }
  if (CloseCommanded()) return;
  beginReceive();
}

bool UdpDevice::readyToSendLocked() const {
  return deviceIp_.size() >= 3;
}

bool UdpDevice::prepareSend() {
  std::string host = DeviceIp();
  std::error_code ec;
  asio::ip::udp::resolver resolver(io());
  auto found = resolver.resolve(asio::ip::udp::v4(), host, devicePortForSend_, ec);
  if (!ec && found.empty()) ec = asio::error::host_not_found;
  if (ec) {
    console::line("ResolveUDPAddr error: " + ec.message());
    return false;
  }
  link_->target = found.begin()->endpoint();
  return true;
}

void UdpDevice::asyncWrite(const std::string& bytes, IoHandler done) {
  link_->socket.async_send_to(asio::buffer(bytes), link_->target, std::move(done));
}

std::error_code UdpDevice::closeConnection() {
  std::error_code ec;
  link_->socket.close(ec);
  return ec;
}

std::string UdpDevice::alreadyClosedText() const {
  return "close udp :" + PcLocalPort + ": use of closed network connection";
}

void UdpDevice::reportWriteFailure(const std::error_code& ec, const std::string& bytes) {
  console::line("WriteToUDP error: " + ec.message() + " " + bytes);
}

void UdpDevice::reportWritten(const std::string& bytes) {
  if (PrintTx.load()) console::line("tx:  " + bytes);
}

}  // namespace tf::device
