#include "api/midware.h"

#include "model/model.h"
#include "model/settings.h"
#include "platform/network.h"
#include "util/codec.h"

namespace tf::api {

bool Midware_checkDbConnected(http::Context& ctx) {
  if (M.DB) return true;
  ctx.reply(200, http::Envelope::failure(kDatabaseNotConnected).set("Outcome", "noEventFile"));
  return false;
}

bool Midware_checkWLANConnected(http::Context& ctx) {
  if (!Midware_checkDbConnected(ctx)) return false;
  auto ip = GetIPFromSettings(M);
  if (!ip) {
    ctx.reply(500, http::Envelope::error(ip.error().message));
    return false;
  }
  // The echo waits up to a second: without the request lock.
  const uint64_t generation = M.EventFileGeneration;
  Result<bool> connected;
  ctx.outsideRequestLock([&] { connected = platform::IsWLANConnected(*ip); });
  if (M.EventFileGeneration != generation) {
    ctx.reply(200, http::Envelope::failure("the event file was closed or switched during the "
                                           "WLAN check")
                       .set("Outcome", "noEventFile"));
    return false;
  }
  if (!connected) {
    ctx.reply(200, http::Envelope::failure(connected.error().message));
    return false;
  }
  return true;
}

std::string GenerateMD5(std::string_view text) {
  return md5Hex(text);
}

}  // namespace tf::api
