#include "api/chip_check.h"

#include "api/device_common.h"
#include "model/chip_check.h"
#include "model/record_json.h"
#include "util/strings.h"

namespace tf::api {

void ChipCheck_getRecords(http::Context& ctx) {
  auto num = readInteger(ctx, "Num", "9999999999");
  auto desc = readInteger(ctx, "Desc", "0");
  if (!num || !desc) {
    ctx.reply(200, http::Envelope::failure((!num ? num : desc).error().message));
    return;
  }
  if (auto loaded = GetChipCheckRecord(M, *num, *desc); !loaded) {
    ctx.reply(200, http::Envelope::failure(loaded.error().message));
    return;
  }
  ctx.reply(200,
            http::Envelope::ok().setJson("Records", recordListJson(M.ChipCheckRecords, false)));
}

void ChipCheck_startRead(http::Context& ctx) {
  replyOutcome(ctx, StartChipCheckRecord(M, toUpperAscii(ctx.query("Port"))));
}

void ChipCheck_stopRead(http::Context& ctx) {
  replyOutcome(ctx, StopChipCheckRecord(M, toUpperAscii(ctx.query("Port"))));
}

void ChipCode_write(http::Context& ctx) {
  replyOutcome(ctx,
               WriteChipCode(M, toUpperAscii(ctx.query("Port")), toUpperAscii(ctx.query("Epc"))));
}

}  // namespace tf::api
