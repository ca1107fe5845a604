// Chip check and chip writing at the desk with the desktop readers: start
// and stop the readers, store every chip read as a chip-check record, list
// the records, and write a chip by passing a command to the readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model_fwd.h"
#include "util/error.h"
#include "util/text_chunks.h"

namespace tf {

// Stores one chip-check record per EPC (one statement for all), in order.
// Does nothing while no database is open; empty EPCs are skipped; a failed
// insert is printed on the console.
void CreateChipCheckRecords(Model& m, const std::vector<std::string>& epcs);
void CreateChipCheckRecord(Model& m, const std::string& epc);

// Loads ChipCheckRecords: the live records by id, newest first when desc is
// 1, at most `limit` (a negative limit sets none).
Result<void> GetChipCheckRecord(Model& m, int64_t limit, int64_t desc);
// The same records written as their JSON list into `out`, straight from the
// rows.
Result<void> GetChipCheckRecord(Model& m, int64_t limit, int64_t desc, TextChunks& out);

// Queues the reader type's start (stop) frame on every registered reader
// whose port is `port`, or on every reader when `port` is empty. Fails with
// "failed.." when no reader matched.
Result<void> StartChipCheckRecord(Model& m, const std::string& port);
Result<void> StopChipCheckRecord(Model& m, const std::string& port);

// Decodes the hexadecimal command, stops the matching readers and queues the
// command behind each stop frame.
Result<void> WriteChipCode(Model& m, const std::string& port, const std::string& epcHex);

}  // namespace tf
