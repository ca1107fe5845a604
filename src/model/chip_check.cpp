#include "model/chip_check.h"

#include <functional>

#include "device/desktop_reader.h"
#include "device/manager.h"
#include "model/model.h"
#include "model/record_rows_json.h"
#include "model/record_sql.h"
#include "util/codec.h"
#include "util/console.h"
#include "util/strings.h"

namespace tf {

namespace {

// Runs `act` on every registered reader that matches the port name (every
// reader for the empty name); fails with "failed.." when none matched. Port
// names compare without regard to letter case, as the system's port names
// do on Windows; the routes upper-case the name they are given, which would
// otherwise never match a port with lower-case letters.
Result<void> forEachReader(
    Model& m, const std::string& port,
    const std::function<void(device::UartDevice&, device::ReaderType)>& act) {
  bool any = false;
  for (auto& [key, device] : m.Devices->UartDevices) {
    auto type = device::readerTypeOf(device->DeviceType, device->Version);
    if (!type || (!port.empty() && !equalsIgnoreCaseAscii(device->Port, port))) continue;
    act(*device, *type);
    any = true;
  }
  if (!any) return fail("failed..");
  return {};
}

std::string decimalList(std::string_view bytes) {
  return bracketed(bytes, [](char b) { return std::to_string(static_cast<unsigned char>(b)); });
}

}  // namespace

void CreateChipCheckRecords(Model& m, const std::vector<std::string>& epcs) {
  if (!m.DB) return;
  std::vector<ChipCheckRecordModel> records;
  for (const auto& epc : epcs) {
    if (epc.empty()) continue;
    records.emplace_back().ChipCode = epc;
  }
  if (records.empty()) return;
  if (auto stored = insertRecords(*m.DB, std::span(records), m.clock->now()); !stored)
    console::line(stored.error().message);
}

void CreateChipCheckRecord(Model& m, const std::string& epc) {
  CreateChipCheckRecords(m, {epc});
}

namespace {
template <class Out>
Result<void> selectChipChecks(Model& m, int64_t limit, int64_t desc, Out&& out) {
  auto db = TF_TRY(m.database());
  return selectLiveInto(out, *db, {}, {}, {desc == 1, limit});
}
}  // namespace

Result<void> GetChipCheckRecord(Model& m, int64_t limit, int64_t desc) {
  return selectChipChecks(m, limit, desc, m.ChipCheckRecords);
}

Result<void> GetChipCheckRecord(Model& m, int64_t limit, int64_t desc, TextChunks& out) {
  return selectChipChecks(m, limit, desc, JsonListOut<ChipCheckRecordModel>{out});
}

Result<void> StartChipCheckRecord(Model& m, const std::string& port) {
  return forEachReader(m, port, [](device::UartDevice& reader, device::ReaderType type) {
    reader.QueueTx(device::startFrame(type));
  });
}

Result<void> StopChipCheckRecord(Model& m, const std::string& port) {
  return forEachReader(m, port, [](device::UartDevice& reader, device::ReaderType type) {
    reader.QueueTx(device::stopFrame(type));
  });
}

Result<void> WriteChipCode(Model& m, const std::string& port, const std::string& epcHex) {
  console::line(epcHex);
  auto bytes = hexDecode(epcHex);
  if (!bytes) return fail("解码 EPC 字符串失败: " + bytes.error().message);
  console::line("转换后的字节切片： " + decimalList(*bytes));
  TF_TRY(StopChipCheckRecord(m, port));
  return forEachReader(m, port, [&](device::UartDevice& reader, device::ReaderType type) {
    reader.QueueTx(*bytes);
    if (type == device::ReaderType::kD)
      console::line("发送的数据: " + toLowerAscii(hexUpper(*bytes)));
  });
}

}  // namespace tf
