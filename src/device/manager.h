// Manager: the registry of open device connections, the Devices field of the
// data model. Three tables from a key text to a device: serial devices by
// port name, UDP devices by local port, TCP-client devices by the device's
// address. Entries live from a successful open until a delete (or, for UDP
// and TCP, until an init under the same key replaces them); Close leaves the
// entry in place. Nothing here is stored in the event file.
//
// Used only under MU (the routes and the polling task), but for
// ConnectTcpClient, which touches no table.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/tcp_client.h"
#include "device/uart.h"
#include "device/udp.h"
#include "util/error.h"

namespace tf::device {

// The free texts a device carries for the front-end; for a serial device
// DeviceType and Version select the reader protocol.
struct DeviceDescription {
  std::string Name;
  std::string Description;
  std::string DeviceType;
  std::string Version;
};

// One row of a device list: the description and whether it is connected.
struct DeviceListing {
  DeviceDescription description;
  bool connected = false;
};

struct Manager {
  std::map<std::string, std::unique_ptr<UartDevice>> UartDevices;
  std::map<std::string, std::unique_ptr<UdpDevice>> UdpDevices;
  std::map<std::string, std::unique_ptr<TcpClientDevice>> TcpClientDevices;

  // Opens the serial port and registers it under `port`. A baud text that is
  // no decimal number opens nothing lasting and fails with "baud is not a
  // number"; a port whose registered device still runs fails as busy.
  Result<void> OpenUart(const std::string& port, const std::string& baudText,
                        const DeviceDescription& description);
  // Closes and drops any device under the key, then opens a new one. A
  // non-empty `connected` text sets its Connected flag ("1", "t", "T",
  // "TRUE", "true", "True" and their false counterparts; any other text
  // gives false and a console line).
  Result<void> InitUdp(const std::string& pcLocalPort, const std::string& devicePort,
                       const DeviceDescription& description, const std::string& connected);
  Result<void> InitTcpClient(const std::string& deviceIp, const std::string& devicePort,
                             const DeviceDescription& description, const std::string& connected);
  // InitTcpClient in its three steps, so that the connect, which may wait
  // for a device that does not answer, runs without MU: the device under the
  // key closed and dropped (under MU); a new device connected, which touches
  // no table (any thread); and registered under its DeviceIp unless it
  // failed (under MU; it replaces a device registered there meanwhile).
  void DropTcpClient(const std::string& deviceIp);
  static std::unique_ptr<TcpClientDevice> ConnectTcpClient(const std::string& deviceIp,
                                                           const std::string& devicePort);
  Result<void> AddTcpClient(std::unique_ptr<TcpClientDevice> device,
                            const DeviceDescription& description, const std::string& connected);

  Result<void> CloseUart(const std::string& port);
  Result<void> CloseUdp(const std::string& pcLocalPort);
  Result<void> CloseTcpClient(const std::string& deviceIp);

  Result<void> DeleteUart(const std::string& port);
  Result<void> DeleteUdp(const std::string& pcLocalPort);
  Result<void> DeleteTcpClient(const std::string& deviceIp);

  Result<void> UpdateUart(const std::string& port, const DeviceDescription& description);
  Result<void> UpdateUdp(const std::string& pcLocalPort, const DeviceDescription& description);
  Result<void> UpdateTcpClient(const std::string& deviceIp, const DeviceDescription& description);

  // Every registered device in key order.
  std::vector<std::pair<std::string, DeviceListing>> ListUart() const;
  std::vector<std::pair<std::string, DeviceListing>> ListUdp() const;
  std::vector<std::pair<std::string, DeviceListing>> ListTcpClient() const;

  // Closes every device and joins its threads.
  void CloseAll();
};

// The boolean texts of the init routes; none for any other text.
std::optional<bool> parseBoolText(std::string_view text);

}  // namespace tf::device
