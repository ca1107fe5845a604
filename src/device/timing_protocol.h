// The text protocol of the timing devices reached over UDP and TCP. A
// message is "machineId@cmd@cmdSN@params;": the machine ID, the command, the
// command's serial number and the ","-separated parameters, ended by ";".
// Commands go to a device in this form, and the device's data and status
// messages come back in it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf::device {

inline constexpr char kMessageEnd = ';';

// The largest text taken from one network device per polling cycle; the
// rest waits for the next cycle.
inline constexpr size_t kNetworkTakeLimit = 10240;
// The cycles a TCP device's unfinished last message waits for its end
// before it is handed on as it is.
inline constexpr int kMessageTailCycles = 3;

struct SocketMessage {
  std::string MachineId;
  std::string Cmd;
  std::string CmdSN;
  std::vector<std::string> Params;
};

// Splits one message into its fields; none when it has not exactly three
// "@". The first ten ";" are removed first. No field is trimmed.
std::optional<SocketMessage> socketDecodeFormat(std::string_view message);

// One command message with its end; `params` is the ","-separated parameter
// text as given.
std::string socketEncode(std::string_view machineId, std::string_view cmd, std::string_view cmdSN,
                         std::string_view params);

}  // namespace tf::device
