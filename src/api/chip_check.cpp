/*
 * Upper-cases the port and EPC of each request, hands them to the model's chip-check functions and
 * answers with the outcome, so "com3" reaches the model as "COM3".
 */
#include "api/chip_check.h"

#include "api/device_common.h"
#include "api/list_reply.h"
#include "model/chip_check.h"
#include "util/strings.h"

namespace tf::api {

void ChipCheck_getRecords(http::Context& ctx) {
  auto params = readNumAndDesc(ctx);
  // A bad Num or Desc is returned from inside the callback, so it reaches replyList the same way
  // as a failed query.
  replyList(ctx, "Records", [&](TextChunks& out) -> Result<void> {
    if (!params) return std::unexpected(params.error());
    return GetChipCheckRecord(M, params->Num, params->Desc, out);
  });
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
