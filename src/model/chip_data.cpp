#include "model/chip_data.h"

#include "device/timing_protocol.h"
#include "model/model.h"
#include "model/record_rows_json.h"
#include "model/record_sql.h"
#include "model/shanghai_time.h"
#include "util/console.h"
#include "util/strings.h"

namespace tf {

namespace {

using device::SocketMessage;

constexpr size_t kStatusGroupSize = 4;

SocketGetCmd commonFields(const SocketMessage& message, const SocketSource& source,
                          const Time& now) {
  SocketGetCmd cmd;
  cmd.MachineId = message.MachineId;
  cmd.Cmd = message.Cmd;
  cmd.CmdSN = message.CmdSN;
  cmd.SourceType = source.SourceType;
  cmd.SocketGetTime = now;
  cmd.DeviceIp = source.DeviceIp;
  cmd.PcLocalPort = source.PcLocalPort;
  cmd.DevicePort = source.DevicePort;
  return cmd;
}

// A message may carry fewer parameters than expected: a missing one reads as empty. The static
// string keeps the returned reference valid.
const std::string& param(const SocketMessage& message, size_t index) {
  static const std::string kNone;
  return index < message.Params.size() ? message.Params[index] : kNone;
}

// The parameter fields Param1 to Param9 of a status message.
std::string SocketGetCmd::*const kParams[] = {
    &SocketGetCmd::Param1, &SocketGetCmd::Param2, &SocketGetCmd::Param3,
    &SocketGetCmd::Param4, &SocketGetCmd::Param5, &SocketGetCmd::Param6,
    &SocketGetCmd::Param7, &SocketGetCmd::Param8, &SocketGetCmd::Param9,
};

// Each known command fills its own fields, so that mergeGroup can join them without mixing:
// machineDate takes Param1, machineTime Param2, and the six machineState parameters go to Param3
// to Param8. Other commands leave all nine empty.
void fillStatusParams(SocketGetCmd& cmd, const SocketMessage& message) {
  if (message.Cmd == "machineDate") {
    cmd.Param1 = param(message, 0);
  } else if (message.Cmd == "machineTime") {
    cmd.Param2 = param(message, 0);
  } else if (message.Cmd == "machineState") {
    for (size_t i = 0; i < 6; ++i) cmd.*kParams[2 + i] = param(message, i);
  }
}

// The first message of the group with each parameter field the
// concatenation of that field over the group.
SocketGetCmd mergeGroup(const std::vector<SocketGetCmd>& group) {
  SocketGetCmd merged = group.front();
  for (auto field : kParams) {
    std::string joined;
    // Fields a message did not fill add nothing; two machineDate messages in one group run
    // together, "A" and "B" giving "AB".
    for (const auto& cmd : group) joined.append(cmd.*field);
    merged.*field = std::move(joined);
  }
  return merged;
}

void insertOrPrint(db::Database& db, SocketGetCmd& cmd, const Time& now) {
  if (auto stored = insertRecord(db, cmd, now); !stored) console::line(stored.error().message);
}

}  // namespace

void ProcessSocketGetData(Model& m, std::string_view batch, const SocketSource& source) {
  if (!m.DB) return;
  db::Database& db = *m.DB;
  // One batch is one moment of intake: the clock and the zone are read once.
  const ShanghaiZone zone;
  const Time now = m.clock->now();
  const Time intake = zone.wallClock(now);
  std::vector<ChipData> reads;
  std::vector<SocketGetCmd> group;
  for (auto piece : split(batch, device::kMessageEnd)) {
    auto message = device::socketDecodeFormat(piece);
    if (!message) continue;
    if (message->Cmd == "epc") {
      auto readTime = zone.parseReadTime(param(*message, 0));
      if (!readTime) {
        // Only this read is lost; the rest of the batch is still stored.
        console::line(readTime.error().message);
        continue;
      }
      // A read without a chip code in its second parameter is dropped without a console line.
      if (message->Params.size() < 2) continue;
      ChipData& read = reads.emplace_back();
      read.ChipCode = message->Params[1];
      read.TimeStamp = *readTime;
      read.MachineId = message->MachineId;
      read.SourceType = source.SourceType;
      // Chip rows carry the intake time as Shanghai wall clock, command rows the clock's own time.
      read.SocketGetTime = intake;
      read.DeviceIp = source.DeviceIp;
    } else if (message->Cmd == "gunTime") {
      SocketGetCmd cmd = commonFields(*message, source, now);
      cmd.Param9 = param(*message, 0);
      insertOrPrint(db, cmd, now);
    } else {
      SocketGetCmd& cmd = group.emplace_back(commonFields(*message, source, now));
      fillStatusParams(cmd, *message);
      // The group counts messages, not kinds, and epc or gunTime messages in between do not break
      // it.
      if (group.size() == kStatusGroupSize) {
        SocketGetCmd merged = mergeGroup(group);
        insertOrPrint(db, merged, now);
        group.clear();
      }
    }
  }
  if (reads.empty()) return;
  if (auto stored = insertRecords(db, std::span(reads), now); !stored)
    console::line(stored.error().message);
}

namespace {
// Out is either the model's list or the JSON writer. Any desc other than 1 lists in ascending id
// order.
template <class Out>
Result<void> selectChipData(Model& m, int64_t limit, int64_t desc, Out&& out) {
  auto db = TF_TRY(m.connected());
  return selectLiveInto(out, *db, {}, {}, {desc == 1, limit});
}
}  // namespace

Result<void> GetAllChipData(Model& m, int64_t limit, int64_t desc) {
  return selectChipData(m, limit, desc, m.ChipDataRecords);
}

Result<void> GetAllChipData(Model& m, int64_t limit, int64_t desc, TextChunks& out) {
  return selectChipData(m, limit, desc, JsonListOut<ChipData>{out});
}

}  // namespace tf
