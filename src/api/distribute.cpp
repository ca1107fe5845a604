#include "api/distribute.h"

#include "model/distribute.h"
#include "model/record_json.h"
#include "util/strings.h"

namespace tf::api {

void DistributeRecords_getAll(http::Context& ctx) {
  std::string num = ctx.query("Num", "9999999999");
  auto limit = parseInt64(num);
  if (!limit) {
    ctx.reply(200, http::Envelope::failure("Num: \"" + num + "\" is not a 64-bit integer"));
    return;
  }
  if (auto loaded = GetAllDistributeData(M, *limit); !loaded) {
    ctx.reply(200, http::Envelope::failure(loaded.error().message));
    return;
  }
  ctx.reply(200, http::Envelope::ok().setJson("Data", recordListJson(M.DistributeRecords, false)));
}

}  // namespace tf::api
