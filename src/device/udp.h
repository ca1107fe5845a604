// UdpDevice: a timing device reached over UDP. The socket listens on
// PcLocalPort on every local IPv4 interface; the device's address is learned
// from the sender of the latest datagram (DeviceIp), and queued bytes are
// held until one has arrived, then sent as one datagram to DeviceIp and
// DevicePort. The threads, buffers and locking are those of DeviceCore.
//
// PcLocalPort, DevicePort and the descriptive fields are used only under MU;
// DeviceIp is written by the receive thread under the device lock.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "device/device_core.h"

namespace tf::device {

class UdpDevice : public DeviceCore {
 public:
  UdpDevice();
  ~UdpDevice() override;

  std::string PcLocalPort;
  std::string DevicePort;
  std::string Name;
  std::string Description;
  std::string DeviceType;
  std::string Version;
  std::atomic<bool> PrintTx{false};
  std::atomic<bool> PrintRx{false};

  // The address of the latest sender; empty until a datagram has come.
  std::string DeviceIp() const;

  // Binds the local port and starts both threads; Connected stays false
  // (the init route sets it). The outcome is in Err().
  void Open(const std::string& pcLocalPort, const std::string& devicePort);
  // A second Close fails with a text that contains "closed".
  Result<void> Close() { return closeDevice(); }

 private:
  Result<void> Init();
  void beginReceive() override;
  void onDatagram(const std::error_code& ec, size_t size);
  void asyncWrite(const std::string& bytes, IoHandler done) override;
  std::error_code closeConnection() override;
  std::string alreadyClosedText() const override;
  bool readyToSendLocked() const override;
  bool prepareSend() override;
  void reportWriteFailure(const std::error_code& ec, const std::string& bytes) override;
  void reportWritten(const std::string& bytes) override;

  // The socket with the sender of the latest datagram and where the next
  // one goes, made on the device's event loop.
  struct Link;
  std::unique_ptr<Link> link_;
  std::string deviceIp_;           // under the device lock
  std::string devicePortForSend_;  // fixed at Open
  // Every datagram is taken whole (up to the largest UDP payload).
  std::vector<char> readBuffer_;
};

}  // namespace tf::device
