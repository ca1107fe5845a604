#include "app/polling.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "device/desktop_reader.h"
#include "http/request_lock.h"
#include "model/chip_check.h"
#include "model/chip_data.h"
#include "util/console.h"

namespace tf {

void pollDevices(Model& m) {
  // Everything one cycle stores is committed together: one commit per
  // cycle, whatever the number of devices and messages. A failed insert
  // inside it loses only its own rows. The transaction begins with the
  // first thing to store, so a cycle with nothing to store leaves the
  // database alone.
  std::optional<db::Database::RelaxedCommits> relaxed;
  std::optional<db::Transaction> cycle;
  auto beginCycle = [&] {
    if (relaxed || !m.DB || !m.DB->openResult()) return;
    relaxed.emplace(*m.DB);
    if (auto begun = db::Transaction::begin(*m.DB)) cycle.emplace(std::move(*begun));
  };
  for (auto& [port, reader] : m.Devices.UartDevices) {
    // A serial device that is no reader is left alone.
    auto type = device::readerTypeOf(reader->DeviceType, reader->Version);
    if (!type) continue;
    auto epcs = device::DecodeReader(*type, *reader);
    if (epcs.empty()) continue;
    beginCycle();
    CreateChipCheckRecords(m, epcs);
  }
  for (auto& [localPort, udp] : m.Devices.UdpDevices) {
    std::string batch = udp->TakeRx(kNetworkTakeLimit, ';');
    if (batch.empty()) continue;
    beginCycle();
    ProcessSocketGetData(m, batch, {"UDP", udp->DeviceIp(), udp->PcLocalPort, udp->DevicePort});
  }
  for (auto& [ip, tcp] : m.Devices.TcpClientDevices) {
    // A stream cuts messages anywhere: only whole ones are taken.
    std::string batch = tcp->TakeMessages(kNetworkTakeLimit, ';', kMessageTailCycles);
    if (batch.empty()) continue;
    beginCycle();
    ProcessSocketGetData(m, batch, {"TCP Client", tcp->DeviceIp, "", tcp->DevicePort});
  }
  if (cycle) {
    if (auto committed = cycle->commit(); !committed) console::line(committed.error().message);
  }
}

PollingTask::PollingTask(const std::string& tickStatsFile)
    : stats_(tickStatsFile.empty() ? nullptr : std::make_unique<TickStats>(tickStatsFile)),
      thread_([this] { mainTask(); }) {}

PollingTask::~PollingTask() {
  stop_ = true;
  thread_.join();
}

void PollingTask::mainTask() {
  while (!stop_.load(std::memory_order_relaxed)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mainTaskCounter_.fetch_add(1, std::memory_order_relaxed);
    mainTaskHandler();
  }
}

void PollingTask::mainTaskHandler() {
  const bool working = mainTaskCounter_.load(std::memory_order_relaxed) % 20 == 0;
  std::chrono::steady_clock::time_point locked;
  {
    std::lock_guard lock(MU);
    if (stats_) locked = std::chrono::steady_clock::now();
    if (working) pollDevices(M);
    if (stats_) stats_->record(working, std::chrono::steady_clock::now() - locked);
  }
  if (stats_) stats_->maybeWrite();
}

}  // namespace tf
