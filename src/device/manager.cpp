#include "device/manager.h"

#include "util/console.h"
#include "util/strings.h"

namespace tf::device {

namespace {

// Touches only the four descriptive fields, so it can run on an open device without disturbing its
// connection. It is a template because each device class declares these fields itself.
template <class Device>
void describe(Device& device, const DeviceDescription& d) {
  device.Name = d.Name;
  device.Description = d.Description;
  device.DeviceType = d.DeviceType;
  device.Version = d.Version;
}

// Keys COM3 and COM4 give "map[COM3 COM4]"; an empty table gives "map[]".
template <class Table>
std::string keysText(const Table& table) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [key, device] : table) {
    if (!first) out.push_back(' ');
    first = false;
    out.append(key);
  }
  return out + "]";
}

// What tells the three tables apart in the shared operations.
struct Texts {
  std::string_view closeMissing;   // close of an absent key, followed by the key
  std::string_view updateMissing;  // update of an absent key
};
// The close texts end in a space because closeIn appends the key: an absent COM9 gives "no such
// device port COM9". The update texts are returned as they stand.
constexpr Texts kUartTexts{"no such device port ", "no such port device"};
constexpr Texts kUdpTexts{"no such udp device port ", "no such port udp device"};
constexpr Texts kTcpTexts{"no such tcp client device port ", "no such port tcp client device"};

// The entry outlives the close, so closing the same key again reaches the same device and returns
// that device's own error, not the missing-key text.
template <class Table>
Result<void> closeIn(Table& table, const std::string& key, const Texts& texts) {
  auto it = table.find(key);
  if (it == table.end()) return fail(std::string(texts.closeMissing) + key);
  return it->second->Close();
}

// A close error other than kAlreadyClosed returns before the erase, so the entry stays registered
// and the delete can be repeated.
template <class Table>
Result<void> deleteIn(Table& table, const std::string& key) {
  auto it = table.find(key);
  if (it == table.end()) return fail("no such device port " + key);
  // A device closed before is deleted all the same.
  if (auto closed = it->second->Close();
      !closed && closed.error().code != ErrorCode::kAlreadyClosed)
    return closed;
  table.erase(it);
  return {};
}

// Overwrites all four fields without merging: an empty text in d clears the old value.
template <class Table>
Result<void> updateIn(Table& table, const std::string& key, const DeviceDescription& d,
                      const Texts& texts) {
  auto it = table.find(key);
  if (it == table.end()) return fail(std::string(texts.updateMissing));
  describe(*it->second, d);
  return {};
}

// The rows hold copies of the texts and a momentary Connected value, so they do not depend on the
// devices afterwards.
template <class Table>
std::vector<std::pair<std::string, DeviceListing>> listOf(const Table& table) {
  std::vector<std::pair<std::string, DeviceListing>> out;
  for (const auto& [key, device] : table)
    out.emplace_back(
        key, DeviceListing{{device->Name, device->Description, device->DeviceType, device->Version},
                           device->Connected()});
  return out;
}

// The device under the key, closed and out of the table.
template <class Table>
void dropDevice(Table& table, const std::string& key) {
  if (auto it = table.find(key); it != table.end()) {
    (void)it->second->Close();
    table.erase(it);
  }
}

// The last steps of the UDP and TCP init routes: the opened device
// described and, unless it failed to open, registered under the key
// (replacing a device registered there meanwhile).
template <class Device, class Table>
Result<void> registerNetwork(Table& table, const std::string& key, std::unique_ptr<Device> device,
                             const DeviceDescription& d, const std::string& connected,
                             std::string_view tableName) {
  describe(*device, d);
  if (!connected.empty()) {
    auto flag = parseBoolText(connected);
    if (!flag) console::line("Connected: parsing \"" + connected + "\": invalid syntax");
    device->SetConnected(flag.value_or(false));
  }
  if (auto err = device->Err()) return fail(*err);
  dropDevice(table, key);
  table[key] = std::move(device);
  console::line(std::string(tableName) + " " + keysText(table));
  return {};
}

}  // namespace

// Matches whole texts exactly, so "tRUE", " true" and an empty text all give none.
std::optional<bool> parseBoolText(std::string_view text) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"})
    if (text == t) return true;
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"})
    if (text == f) return false;
  return std::nullopt;
}

Result<void> Manager::OpenUart(const std::string& port, const std::string& baudText,
                               const DeviceDescription& d) {
  // Collects the failure text instead of returning at once: with an unreadable baud the device is
  // still opened with 0, and the non-empty answer rejects it further down.
  std::string answer;
  auto baud = parseInt64(baudText);
  if (!baud) answer = "baud is not a number";
  console::line("api port: " + port + " " + std::to_string(baud.value_or(0)));
  // A port whose registered device still runs is not opened twice (the
  // text is the one the serial layer gives for a port that is already open).
  if (auto it = UartDevices.find(port); it != UartDevices.end() && it->second->HoldsConnection() &&
                                        !it->second->CloseCommanded() && it->second->Connected())
    return fail("Already open");
  auto device = std::make_unique<UartDevice>();
  device->Open(port, baud.value_or(0));
  // An open error replaces the baud text, so the caller gets the device's message when both apply.
  if (auto err = device->Err()) answer = *err;
  describe(*device, d);
  // A device that is not registered is closed again (its destructor joins
  // its threads).
  if (!answer.empty()) return fail(answer);
  // Any earlier device under this port is destroyed by the assignment, and its destructor closes
  // it if it still holds a connection.
  UartDevices[port] = std::move(device);
  console::line("devices.uartDevices: " + keysText(UartDevices));
  return {};
}

Result<void> Manager::InitUdp(const std::string& pcLocalPort, const std::string& devicePort,
                              const DeviceDescription& d, const std::string& connected) {
  console::line("api PcLocalPort: " + pcLocalPort + " " + devicePort);
  dropDevice(UdpDevices, pcLocalPort);
  auto device = std::make_unique<UdpDevice>();
  device->Open(pcLocalPort, devicePort);
  return registerNetwork(UdpDevices, pcLocalPort, std::move(device), d, connected,
                         "devices.udpDevices:");
}

void Manager::DropTcpClient(const std::string& deviceIp) {
  dropDevice(TcpClientDevices, deviceIp);
}

std::unique_ptr<TcpClientDevice> Manager::ConnectTcpClient(const std::string& deviceIp,
                                                           const std::string& devicePort) {
  console::line("api DeviceIp: " + deviceIp + " " + devicePort);
  auto device = std::make_unique<TcpClientDevice>();
  device->Open(deviceIp, devicePort);
  return device;
}

Result<void> Manager::AddTcpClient(std::unique_ptr<TcpClientDevice> device,
                                   const DeviceDescription& d, const std::string& connected) {
  const std::string key = device->DeviceIp;
  return registerNetwork(TcpClientDevices, key, std::move(device), d, connected,
                         "devices.TcpClientDevices:");
}

Result<void> Manager::InitTcpClient(const std::string& deviceIp, const std::string& devicePort,
                                    const DeviceDescription& d, const std::string& connected) {
  DropTcpClient(deviceIp);
  return AddTcpClient(ConnectTcpClient(deviceIp, devicePort), d, connected);
}

// Table and texts must be of the same kind; the compiler cannot catch a mix-up, as all three text
// sets share one type.
Result<void> Manager::CloseUart(const std::string& port) {
  return closeIn(UartDevices, port, kUartTexts);
}
Result<void> Manager::CloseUdp(const std::string& pcLocalPort) {
  return closeIn(UdpDevices, pcLocalPort, kUdpTexts);
}
Result<void> Manager::CloseTcpClient(const std::string& deviceIp) {
  return closeIn(TcpClientDevices, deviceIp, kTcpTexts);
}

Result<void> Manager::DeleteUart(const std::string& port) {
  return deleteIn(UartDevices, port);
}
Result<void> Manager::DeleteUdp(const std::string& pcLocalPort) {
  return deleteIn(UdpDevices, pcLocalPort);
}
Result<void> Manager::DeleteTcpClient(const std::string& deviceIp) {
  return deleteIn(TcpClientDevices, deviceIp);
}

Result<void> Manager::UpdateUart(const std::string& port, const DeviceDescription& d) {
  return updateIn(UartDevices, port, d, kUartTexts);
}
Result<void> Manager::UpdateUdp(const std::string& pcLocalPort, const DeviceDescription& d) {
  return updateIn(UdpDevices, pcLocalPort, d, kUdpTexts);
}
Result<void> Manager::UpdateTcpClient(const std::string& deviceIp, const DeviceDescription& d) {
  return updateIn(TcpClientDevices, deviceIp, d, kTcpTexts);
}

std::vector<std::pair<std::string, DeviceListing>> Manager::ListUart() const {
  return listOf(UartDevices);
}
std::vector<std::pair<std::string, DeviceListing>> Manager::ListUdp() const {
  return listOf(UdpDevices);
}
std::vector<std::pair<std::string, DeviceListing>> Manager::ListTcpClient() const {
  return listOf(TcpClientDevices);
}

// Clearing a table destroys its devices, and each destructor closes a connection still held. Close
// errors are not reported, and the tables end up empty.
void Manager::CloseAll() {
  UartDevices.clear();
  UdpDevices.clear();
  TcpClientDevices.clear();
}

}  // namespace tf::device
