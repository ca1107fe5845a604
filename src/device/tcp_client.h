// TcpClientDevice: a timing device that listens for a TCP connection, which
// the workstation opens. Received text enters RxBuf a whole message at a
// time: up to and including each ";" (a message whose ";" has not arrived
// waits, bounded, and enters RxBuf when the stream ends). Queued bytes are
// written on the stream. The threads, buffers and locking are those of
// DeviceCore.
//
// DeviceIp, DevicePort and the descriptive fields are used only under MU.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "device/device_core.h"

namespace tf::device {

class TcpClientDevice : public DeviceCore {
 public:
  TcpClientDevice();
  ~TcpClientDevice() override;

  std::string DeviceIp;
  std::string DevicePort;
  std::string Name;
  std::string Description;
  std::string DeviceType;
  std::string Version;
  std::atomic<bool> PrintTx{false};
  std::atomic<bool> PrintRx{false};

  // Connects (no time limit of its own: the system's connect time-out
  // applies) and starts both threads; Connected stays false (the init route
  // sets it). The outcome is in Err().
  void Open(const std::string& deviceIp, const std::string& devicePort);
  // A second Close fails with a text that contains "closed".
  Result<void> Close() { return closeDevice(); }

 private:
  Result<void> Init();
  void beginReceive() override;
  void asyncWrite(const std::string& bytes, IoHandler done) override;
  std::error_code closeConnection() override;
  std::string alreadyClosedText() const override;
  void reportWriteFailure(const std::error_code& ec, const std::string& bytes) override;
  void reportWritten(const std::string& bytes) override;

  // The stream, made on the device's event loop.
  struct Link;
  std::unique_ptr<Link> link_;
  char readBuffer_[4096];
};

}  // namespace tf::device
