#include "api/timing_device.h"

#include "api/device_common.h"
#include "model/chip_data.h"
#include "model/record_json.h"
#include "model/socket_cmds.h"

namespace tf::api {

void ChipData_getAll(http::Context& ctx) {
  auto num = readInteger(ctx, "Num", "9999999999");
  auto desc = readInteger(ctx, "Desc", "0");
  if (!num || !desc) {
    ctx.reply(200, http::Envelope::failure((!num ? num : desc).error().message));
    return;
  }
  if (auto loaded = GetAllChipData(M, *num, *desc); !loaded) {
    ctx.reply(200, http::Envelope::failure(loaded.error().message));
    return;
  }
  ctx.reply(200,
            http::Envelope::ok().setJson("ChipData", recordListJson(M.ChipDataRecords, false)));
}

void Socket_send(http::Context& ctx) {
  std::string machineId = ctx.query("machineId");
  std::string cmd = ctx.query("cmd");
  std::string cmdSN = ctx.query("cmdSN");
  if (machineId.empty() || cmd.empty() || cmdSN.empty()) {
    ctx.reply(200, http::Envelope::failure("not enough struct: machineId=" + machineId +
                                           ", cmd=" + cmd + ", cmdSN=" + cmdSN + " "));
    return;
  }
  std::string message = machineId + "@" + cmd + "@" + cmdSN + "@" + ctx.query("params") + ";";
  replyOutcome(ctx, SocketSend(M, ctx.query("deviceType"), ctx.query("deviceId"), message));
}

void SocketCmd_getRecords(http::Context& ctx) {
  auto num = readInteger(ctx, "Num", "9999999999");
  if (!num) {
    ctx.reply(200, http::Envelope::failure(num.error().message));
    return;
  }
  if (auto loaded = SocketCmdRecord(M, ctx.query("Cmd"), *num); !loaded) {
    ctx.reply(200, http::Envelope::failure(loaded.error().message));
    return;
  }
  ctx.reply(200, http::Envelope::ok().setJson("Records", recordListJson(M.SocketGetCmds, false)));
}

}  // namespace tf::api
