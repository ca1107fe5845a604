// Commands to timing devices and the messages they sent back. A command is
// one message of the devices' text protocol, queued on the UDP or TCP
// device found in the registry by its kind and key.
#pragma once

#include <cstdint>
#include <string>

#include "model/model_fwd.h"
#include "util/error.h"
#include "util/text_chunks.h"

namespace tf {

// Queues the message on the device: deviceType "udp" (by local port) or
// "tcp client" (by device address), letter case ignored. Fails with "wrong
// device type <type>", "no such udp device <id>" or "no such tcp client
// device <id>".
Result<void> SocketSend(Model& m, const std::string& deviceType, const std::string& deviceId,
                        const std::string& message);

// Loads SocketGetCmds: the live device messages newest first, only those of
// command `cmd` unless it is empty, at most `limit` (negative: no limit).
Result<void> SocketCmdRecord(Model& m, const std::string& cmd, int64_t limit);
// The same messages written as their JSON list into `out`, straight from the
// rows.
Result<void> SocketCmdRecord(Model& m, const std::string& cmd, int64_t limit, TextChunks& out);

}  // namespace tf
