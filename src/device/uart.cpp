/*
 * Opens a serial port with fixed framing and a chosen baud rate, and moves raw bytes between it
 * and the buffers of DeviceCore. Open configures the port fully before the threads start, then
 * marks the device connected. Each finished read starts the next until an error or a close command
 * stops it.
 */
#include "device/uart.h"

#include <asio.hpp>

#include <climits>

#include "platform/serial_ports.h"
#include "util/console.h"

namespace tf::device {

namespace {
// A serial device that is no reader is never taken from; its buffer keeps
// the newest 64 KiB (more than five seconds of a reader at 115200 baud).
constexpr size_t kUartRxLimit = 64 * 1024;
}  // namespace

struct UartDevice::Link {
  explicit Link(asio::io_context& io) : port(io) {}
  asio::serial_port port;
};

UartDevice::UartDevice() : DeviceCore(kUartRxLimit), link_(std::make_unique<Link>(io())) {}

// Must close before the base destructor runs, because link_ and this class's overrides are gone by
// then.
UartDevice::~UartDevice() {
  if (HoldsConnection()) (void)Close();
}

void UartDevice::Open(const std::string& port, int64_t baud) {
  Port = port;
  Baud = baud;
  if (HoldsConnection()) return;
  if (auto opened = Init(); !opened) {
    fail(opened.error().message);
    return;
  }
  startThreads();
  SetConnected(true);
}

Result<void> UartDevice::Init() {
  // Keeps the cast to unsigned below from changing the value: -1 would otherwise become a huge
  // rate.
  if (Baud < 0 || Baud > INT_MAX) return tf::fail("invalid baud rate " + std::to_string(Baud));
  std::error_code ec;
  link_->port.open(Port, ec);
  // Options can be set only on an open port. Each step is skipped once ec is set, so the first
  // failure is the one reported.
  if (!ec) link_->port.set_option(asio::serial_port::baud_rate(static_cast<unsigned>(Baud)), ec);
  if (!ec) link_->port.set_option(asio::serial_port::character_size(8), ec);
  if (!ec) link_->port.set_option(asio::serial_port::parity(asio::serial_port::parity::none), ec);
  if (!ec)
    link_->port.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one), ec);
  if (!ec)
    link_->port.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none),
                           ec);
  if (ec) {
    // Closing with its own error code leaves the original failure in ec.
    std::error_code ignored;
    link_->port.close(ignored);
    return tf::fail(ec.message());
  }
  // Recorded only after every option was accepted, so a failed open leaves Config as it was.
  Config = SerialConfig{Port, Baud};
  return {};
}

void UartDevice::beginReceive() {
  link_->port.async_read_some(asio::buffer(readBuffer_),
                              [this](const std::error_code& ec, size_t n) {
                                if (ec) {
                                  fail(ec.message());
                                  return;
                                }
                                std::string_view bytes(readBuffer_, n);
                                appendRx(bytes);
                                // An error recorded on the device ends the read chain even though
                                // this read itself succeeded.
                                if (hasErr()) {
                                  SetConnected(false);
                                  return;
                                }
                                if (printRx.load()) console::line("rx:  " + byteSliceText(bytes));
                                if (CloseCommanded()) return;
                                // readBuffer_ is reused here, so bytes, which points into it, must
                                // not be needed any longer.
                                beginReceive();
                              });
}

void UartDevice::asyncWrite(const std::string& bytes, IoHandler done) {
  // Completes after all bytes are written or on an error; bytes is not copied and must live until
  // done runs.
  asio::async_write(link_->port, asio::buffer(bytes), std::move(done));
}

std::error_code UartDevice::closeConnection() {
  std::error_code ec;
  link_->port.close(ec);
  return ec;
}

std::string UartDevice::alreadyClosedText() const {
  return "serial port already closed";
}

void UartDevice::reportWritten(const std::string& bytes) {
  if (printTx.load()) console::line("tx:  " + byteSliceText(bytes));
}

Result<std::vector<std::string>> ListUartPorts() {
  return platform::listSerialPorts();
}

}  // namespace tf::device
