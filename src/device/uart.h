// UartDevice: a serial-port connection to a desktop reader (8 data bits, no
// parity, 1 stop bit, no read time-out). It does not interpret what it
// carries: received bytes pile up in RxBuf, queued bytes leave as one write.
// The threads, buffers and locking are those of DeviceCore.
//
// The descriptive fields and DecodeCarry are used only under MU (the routes
// and the polling task).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/device_core.h"

namespace tf::device {

// The settings a port was opened with.
struct SerialConfig {
  std::string Name;
  int64_t Baud = 0;
};

class UartDevice : public DeviceCore {
 public:
  UartDevice();
  ~UartDevice() override;

  std::string Port;
  int64_t Baud = 0;
  std::string Name;
  std::string Description;
  std::string DeviceType;
  std::string Version;
  SerialConfig Config;
  // Bytes of a reader frame that had not fully arrived at the last polling
  // cycle; the decoder puts them in front of the next take.
  std::string DecodeCarry;
  std::atomic<bool> printTx{false};
  std::atomic<bool> printRx{false};

  // Opens the port and starts both threads; the outcome is in Err() and
  // Connected(). A device that already holds a connection starts nothing.
  void Open(const std::string& port, int64_t baud);
  // Closes the port and joins the threads; a second Close fails with a text
  // that contains "already closed".
  Result<void> Close() { return closeDevice(); }

 private:
  Result<void> Init();
  void beginReceive() override;
  void asyncWrite(const std::string& bytes, IoHandler done) override;
  std::error_code closeConnection() override;
  std::string alreadyClosedText() const override;
  void reportWriteFailure(const std::error_code&, const std::string&) override {}
  void reportWritten(const std::string& bytes) override;

  // The open port, made on the device's event loop.
  struct Link;
  std::unique_ptr<Link> link_;
  char readBuffer_[1024];
};

// The names of the PC's serial ports, in the order the system gives them.
Result<std::vector<std::string>> ListUartPorts();

// Prints every byte as "%02X " and then a line end.
void printByteSlice(std::string_view bytes);
std::string byteSliceText(std::string_view bytes);

}  // namespace tf::device
