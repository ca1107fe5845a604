/*
 * Converts between a message text and its four "@"-separated fields.
 */
#include "device/timing_protocol.h"

#include "util/strings.h"

namespace tf::device {

std::optional<SocketMessage> socketDecodeFormat(std::string_view message) {
  std::string text;
  text.reserve(message.size());
  int removed = 0;
  for (char c : message) {
    // An eleventh ";" and later ones stay in the text.
    if (c == kMessageEnd && removed < 10) {
      ++removed;
      continue;
    }
    text.push_back(c);
  }
  auto fields = split(text, '@');
  // "M1@start@7@a,b;" yields M1, start, 7 and the parameters a and b; a further "@" in the
  // parameters makes five fields and gives none.
  if (fields.size() != 4) return std::nullopt;
  SocketMessage out{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), {}};
  for (auto p : split(fields[3], ',')) out.Params.emplace_back(p);
  return out;
}

std::string socketEncode(std::string_view machineId, std::string_view cmd, std::string_view cmdSN,
                         std::string_view params) {
  std::string message;
  // The 4 covers three "@" and the end mark.
  message.reserve(machineId.size() + cmd.size() + cmdSN.size() + params.size() + 4);
  message.append(machineId).append("@").append(cmd).append("@").append(cmdSN).append("@");
  message.append(params).push_back(kMessageEnd);
  return message;
}

}  // namespace tf::device
