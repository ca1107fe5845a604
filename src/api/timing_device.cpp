/*
 * Answers the timing desk with two list replies and one command to a device. The list handlers
 * read their number first and give replyList a callback that returns either that parameter's error
 * or the query's outcome, so both failures take one path. The send handler encodes its message
 * before passing it to SocketSend.
 */
#include "api/timing_device.h"

#include "api/device_common.h"
#include "api/list_reply.h"
#include "device/timing_protocol.h"
#include "model/chip_data.h"
#include "model/socket_cmds.h"

namespace tf::api {

void ChipData_getAll(http::Context& ctx) {
  auto params = readNumAndDesc(ctx);
  replyList(ctx, "ChipData", [&](TextChunks& out) -> Result<void> {
    if (!params) return std::unexpected(params.error());
    return GetAllChipData(M, params->Num, params->Desc, out);
  });
}

void Socket_send(http::Context& ctx) {
  std::string machineId = ctx.query("machineId");
  std::string cmd = ctx.query("cmd");
  std::string cmdSN = ctx.query("cmdSN");
  // Only these three must be filled; params, deviceType and deviceId go on as given, even when
  // empty.
  if (machineId.empty() || cmd.empty() || cmdSN.empty()) {
    ctx.reply(200, http::Envelope::failure("not enough struct: machineId=" + machineId +
                                           ", cmd=" + cmd + ", cmdSN=" + cmdSN + " "));
    return;
  }
  std::string message = device::socketEncode(machineId, cmd, cmdSN, ctx.query("params"));
  replyOutcome(ctx, SocketSend(M, ctx.query("deviceType"), ctx.query("deviceId"), message));
}

void SocketCmd_getRecords(http::Context& ctx) {
  auto num = readInteger(ctx, "Num", "9999999999");
  replyList(ctx, "Records", [&](TextChunks& out) -> Result<void> {
    if (!num) return std::unexpected(num.error());
    return SocketCmdRecord(M, ctx.query("Cmd"), *num, out);
  });
}

}  // namespace tf::api
