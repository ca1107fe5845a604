// Intake of timing-device data. A batch is the text one UDP or TCP device
// sent since the last polling cycle: messages of the timing-device protocol
// (device/timing_protocol.h). "epc" messages become chip_data rows (all of a batch in one
// statement); "gunTime" messages a socket_get_cmds row each; every other
// message joins a status group, and each group of four becomes one merged
// socket_get_cmds row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/model_fwd.h"
#include "util/error.h"
#include "util/text_chunks.h"

namespace tf {

// Where a batch came from, as the polling task hands it on.
struct SocketSource {
  std::string SourceType;  // "UDP" or "TCP Client"
  std::string DeviceIp;
  std::string PcLocalPort;  // empty for TCP devices
  std::string DevicePort;
};

// Stores what the batch holds; does nothing while no database is open. An
// "epc" message whose read time cannot be read is skipped with a console
// line; failed inserts are printed and the intake goes on.
void ProcessSocketGetData(Model& m, std::string_view batch, const SocketSource& source);

// Loads ChipDataRecords: the live chip reads by id, newest first when desc
// is 1, at most `limit` (negative: no limit). Fails with "data base not
// connected" while no database is open.
Result<void> GetAllChipData(Model& m, int64_t limit, int64_t desc);
// The same chip reads written as their JSON list into `out`, straight from
// the rows.
Result<void> GetAllChipData(Model& m, int64_t limit, int64_t desc, TextChunks& out);

}  // namespace tf
