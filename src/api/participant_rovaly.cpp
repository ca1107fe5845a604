#include "api/participant_rovaly.h"

#include "api/request_gate.h"
#include "desk/runner_import.h"

namespace tf::api {

void Participant_rovaly(http::Context& ctx, const rovaly::PlatformClient& platform) {
  if (auto imported = desk::ImportRunnersFromPlatform(M, platform, gateOf(ctx)); !imported)
    return ctx.reply(500, http::Envelope::error(imported.error().message));
  ctx.reply(200, http::Envelope::ok());
}

}  // namespace tf::api
