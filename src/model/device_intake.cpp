#include "model/device_intake.h"

#include <optional>

#include "db/database.h"
#include "device/desktop_reader.h"
#include "device/manager.h"
#include "device/timing_protocol.h"
#include "model/chip_check.h"
#include "model/chip_data.h"
#include "model/model.h"
#include "util/console.h"

namespace tf {

void RunDeviceIntake(Model& m) {
  std::optional<db::Database::RelaxedCommits> relaxed;
  std::optional<db::Transaction> cycle;
  auto beginCycle = [&] {
    if (relaxed || !m.DB || !m.DB->openResult()) return;
    relaxed.emplace(*m.DB);
    if (auto begun = db::Transaction::begin(*m.DB)) cycle.emplace(std::move(*begun));
  };
  for (auto& [port, reader] : m.Devices->UartDevices) {
    // A serial device that is no reader is left alone.
    auto type = device::readerTypeOf(reader->DeviceType, reader->Version);
    if (!type) continue;
    auto epcs = device::DecodeReader(*type, *reader);
    if (epcs.empty()) continue;
    beginCycle();
    CreateChipCheckRecords(m, epcs);
  }
  for (auto& [localPort, udp] : m.Devices->UdpDevices) {
    std::string batch = udp->TakeRx(device::kNetworkTakeLimit, device::kMessageEnd);
    if (batch.empty()) continue;
    beginCycle();
    ProcessSocketGetData(m, batch, {"UDP", udp->DeviceIp(), udp->PcLocalPort, udp->DevicePort});
  }
  for (auto& [ip, tcp] : m.Devices->TcpClientDevices) {
    // A stream cuts messages anywhere: only whole ones are taken.
    std::string batch = tcp->TakeMessages(device::kNetworkTakeLimit, device::kMessageEnd,
                                          device::kMessageTailCycles);
    if (batch.empty()) continue;
    beginCycle();
    ProcessSocketGetData(m, batch, {"TCP Client", tcp->DeviceIp, "", tcp->DevicePort});
  }
  if (cycle) {
    if (auto committed = cycle->commit(); !committed) console::line(committed.error().message);
  }
}

}  // namespace tf
