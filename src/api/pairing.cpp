#include "api/pairing.h"

#include <nlohmann/json.hpp>

#include "desk/host_station.h"
#include "desk/pairing_code.h"
#include "http/access.h"
#include "http/tls_psk.h"
#include "model/model.h"
#include "model/pairing.h"
#include "model/settings.h"

namespace tf::api {

namespace {

constexpr std::string_view kThisPcOnly =
    "forbidden: the pairing of the stations is shown and changed only on the station's own PC";

bool isHost(const StationConfig& station) {
  auto ip = GetIPFromSettings(M);
  return !ip || desk::namesThisStation(station, *ip);
}

void replyPairing(http::Context& ctx, const StationConfig& station, const EventPairing& p) {
  const bool host = isHost(station);
  ctx.reply(200, http::Envelope::ok()
                     .set("Code", host ? desk::formatPairingCode({p.Key, station.stationTlsPort})
                                       : std::string())
                     .set("Fingerprint", http::keyFingerprint(p.Key))
                     .setInt("HostTlsPort", p.HostTlsPort)
                     .set("Paired", p.Taken)
                     .set("Required", p.Required)
                     .set("Role", host ? "host" : "extension")
                     .setInt("TlsPort", station.stationTlsPort));
}

void replyChange(http::Context& ctx, const StationConfig& station,
                 const Result<EventPairing>& changed) {
  if (!changed) return ctx.reply(200, http::Envelope::failure(changed.error().message));
  replyPairing(ctx, station, *changed);
}

// The body's member `name`, or none with the refusal answered.
std::optional<nlohmann::json> bodyMember(http::Context& ctx, const char* name) {
  auto body = nlohmann::json::parse(ctx.body(), nullptr, false);
  if (!body.is_object() || !body.contains(name)) {
    ctx.reply(400, http::Envelope::failure(std::string("the body must be a JSON object with \"") +
                                           name + "\""));
    return std::nullopt;
  }
  return body[name];
}

}  // namespace

bool Midware_thisPcOnly(http::Context& ctx) {
  if (http::isLocalClient(ctx.remoteAddress())) return true;
  ctx.reply(403, http::Envelope::failure(kThisPcOnly));
  return false;
}

void Pairing_get(http::Context& ctx, const StationConfig& station) {
  auto current = M.Pairing.current();
  if (!current) return ctx.reply(200, http::Envelope::failure("this event file holds no key"));
  replyPairing(ctx, station, *current);
}

void Pairing_renew(http::Context& ctx, const StationConfig& station) {
  replyChange(ctx, station, RenewEventKey(M));
}

void Pairing_take(http::Context& ctx, const StationConfig& station) {
  auto code = bodyMember(ctx, "Code");
  if (!code) return;
  if (!code->is_string()) return ctx.reply(400, http::Envelope::failure("\"Code\" must be a text"));
  if (isHost(station))
    return ctx.reply(200, http::Envelope::failure(
                              "this station is the host of its event: it shows the pairing code "
                              "for the extension stations and takes none"));
  auto parsed = desk::parsePairingCode(code->get<std::string>());
  if (!parsed) return ctx.reply(200, http::Envelope::failure(parsed.error().message));
  replyChange(ctx, station, TakeHostKey(M, parsed->key, parsed->tlsPort));
}

void Pairing_require(http::Context& ctx, const StationConfig& station) {
  auto required = bodyMember(ctx, "Required");
  if (!required) return;
  if (!required->is_boolean())
    return ctx.reply(400, http::Envelope::failure("\"Required\" must be true or false"));
  replyChange(ctx, station, SetPairingRequired(M, required->get<bool>()));
}

}  // namespace tf::api
