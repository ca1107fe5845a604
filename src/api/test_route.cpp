#include "api/test_route.h"

#include "model/model.h"
#include "util/strings.h"

namespace tf::api {

void HttpTest1(http::Context& ctx) {
  auto add = parseInt64(ctx.query("addNum"));
  if (!add) {
    ctx.reply(200, http::Envelope().set("message", "addNum is not a number"));
    return;
  }
  // Wraps like a 64-bit machine integer instead of overflowing.
  M.TestNum = static_cast<int64_t>(static_cast<uint64_t>(M.TestNum) + static_cast<uint64_t>(*add));
  ctx.reply(200, http::Envelope().setInt("message", M.TestNum));
}

}  // namespace tf::api
