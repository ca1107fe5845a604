#include "api/distribute.h"

#include <initializer_list>
#include <optional>
#include <utility>

#include "api/error_outcome.h"
#include "api/list_reply.h"
#include "api/request_gate.h"
#include "desk/host_station.h"
#include "desk/pick_up.h"
#include "desk/station_sync.h"
#include "model/distribute.h"
#include "model/model.h"
#include "model/participant.h"
#include "model/peer_limits.h"
#include "model/record_json.h"
#include "model/settings.h"
#include "util/codec.h"
#include "util/strings.h"

namespace tf::api {

namespace {

// The query's Num (`fallback` when absent); none, and the refusal answered,
// when it is no 64-bit integer.
std::optional<int64_t> numOrRefuse(http::Context& ctx, std::string_view fallback) {
  const std::string num = ctx.query("Num", fallback);
  auto limit = parseInt64(num);
  if (limit) return *limit;
  ctx.reply(200, http::Envelope::failure("Num: \"" + num + "\" is not a 64-bit integer"));
  return std::nullopt;
}

// The query's UUID in its stored form; none, and the refusal answered, when
// it is no UUID.
std::optional<std::string> uuidOrRefuse(http::Context& ctx) {
  const std::string text = toUpperAscii(ctx.query("UUID"));
  auto uuid = normaliseUuid(text);
  if (uuid) return std::move(*uuid);
  ctx.reply(200, http::Envelope::failure("the pick-up's UUID \"" + text +
                                         "\" is not valid: " + uuid.error().message));
  return std::nullopt;
}

// Whether each text a station names a pick-up with is within the bound of
// a pick-up record's fields; false, and the refusal answered, when one is
// longer.
bool shortOrRefuse(http::Context& ctx,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> texts) {
  for (auto [name, text] : texts) {
    if (text.size() <= limits::kPickUpText) continue;
    ctx.reply(200, http::Envelope::failure(std::string(name) + " is longer than " +
                                           std::to_string(limits::kPickUpText) + " bytes"));
    return false;
  }
  return true;
}

http::Envelope pickedUpEnvelope(const PickedUp& before) {
  return http::Envelope()
      .set("Outcome", "alreadyPickedUp")
      .set("PickedUpAt", before.PrintTime)
      .set("PickedUpBy", before.Station)
      .set("Result", false);
}

}  // namespace

void DistributeRecords_getAll(http::Context& ctx) {
  auto limit = numOrRefuse(ctx, "9999999999");
  if (!limit) return;
  replyList(ctx, "Data", [&](TextChunks& out) { return GetAllDistributeData(M, *limit, out); });
}

void DistributeRecords_latest(http::Context& ctx, const StationConfig& station) {
  auto limit = numOrRefuse(ctx, "20");
  if (!limit) return;
  replyList(ctx, "Data",
            [&](TextChunks& out) { return GetLatestPickUps(M, station.stationName, *limit, out); });
}

void Distribute_lastTicket(http::Context& ctx) {
  // "Result" is true even when the last print failed, since it tells that the question was
  // answered; the printer's own state is in Printed and Err.
  ctx.reply(200, http::Envelope::ok()
                     .set("Bib", M.LastTicket.Bib)
                     .set("Err", M.LastTicket.Err)
                     .set("Printed", M.LastTicket.Printed));
}

void Distribute_print(http::Context& ctx, const desk::DeskPeers& peers) {
  const std::string bib = toUpperAscii(ctx.query("Bib"));
  const bool again = ctx.query("Again") == "1";
  auto gate = gateOf(ctx);
  const desk::PickUpOutcome outcome = desk::PickUp(M, peers).print(bib, again, gate);
  http::Envelope answer = outcome.result == desk::PickUpResult::kAlreadyPickedUp
                              ? pickedUpEnvelope(outcome.pickedUp)
                              : http::Envelope().set("Outcome", desk::outcomeCode(outcome.result));
  answer.set("Bib", bib).set("Result", desk::printedKit(outcome.result));
  if (!outcome.message.empty()) answer.set("Err", outcome.message);
  ctx.reply(outcome.result == desk::PickUpResult::kHostUnknown ? 500 : 200, answer);
}

void Distribute_deskStatus(http::Context& ctx, const StationConfig& station,
                           desk::StationServices& services) {
  auto counts = CountPendingPickUps(M);
  if (!counts) return ctx.reply(200, http::Envelope::failure(counts.error().message));
  auto ip = GetIPFromSettings(M);
  const bool host = !ip || desk::namesThisStation(station, *ip);
  ctx.reply(200, http::Envelope::ok()
                     .set("HostBehind", counts->HostPending > 0)
                     .setInt("HostPending", counts->HostPending)
                     .setInt("KnownPickUps", static_cast<int64_t>(services.knownPickUps()))
                     .set("LastMerge", services.lastMerge())
                     .setInt("PlatformPending", counts->PlatformPending)
                     .set("Role", host ? "host" : "extension")
                     .set("Station", station.stationName));
}

void DistributeRecords_doubles(http::Context& ctx) {
  auto doubles = ListDoubleHandOuts(M);
  if (!doubles) return ctx.reply(200, http::Envelope::failure(doubles.error().message));
  std::string list = "[";
  for (const auto& one : *doubles) {
    if (list.size() > 1) list.push_back(',');
    list += http::Envelope()
                .set("Bib", one.Bib)
                .set("Name", one.Name)
                .setJson("PickUps", recordListJson(one.PickUps, false))
                .json();
  }
  list.push_back(']');
  ctx.reply(200, http::Envelope::ok().setJson("Doubles", std::move(list)));
}

void DistributeRecords_extension(http::Context& ctx) {
  const std::string bib = toUpperAscii(ctx.query("Bib"));
  if (!shortOrRefuse(ctx, {{"Bib", bib}})) return;
  // A pick-up that cannot be named is not taken at all: no record, no mark.
  auto uuid = uuidOrRefuse(ctx);
  if (!uuid) return;
  if (auto recorded = RecordPickUp(M, bib, *uuid); !recorded)
    return ctx.reply(200, http::Envelope::failure(recorded.error().message));
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_claim(http::Context& ctx) {
  const std::string bib = toUpperAscii(ctx.query("Bib"));
  const std::string station = ctx.query("Station");
  if (!shortOrRefuse(ctx, {{"Bib", bib}, {"Station", station}})) return;
  auto uuid = uuidOrRefuse(ctx);
  if (!uuid) return;
  PickUpMarks marks{station, ctx.query("Again") == "1", false, false};
  auto claimed = ClaimPickUp(M, bib, *uuid, marks);
  if (!claimed) return ctx.reply(200, http::Envelope::failure(claimed.error().message));
  if (*claimed) return ctx.reply(200, pickedUpEnvelope(**claimed));
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_release(http::Context& ctx) {
  auto uuid = uuidOrRefuse(ctx);
  if (!uuid) return;
  if (auto released = ReleasePickUp(M, *uuid); !released)
    return ctx.reply(200, http::Envelope::failure(released.error().message));
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_claims(http::Context& ctx) {
  auto claims = PickUpClaimsJson(M);
  if (!claims) return ctx.reply(200, http::Envelope::failure(claims.error().message));
  ctx.reply(200, http::Envelope::ok().setJson("Claims", std::move(*claims)));
}

void DistributeRecords_extensionQuery(http::Context& ctx) {
  const std::string field = toUpperAscii(ctx.query("Field"));
  const std::string value = toUpperAscii(ctx.query("Value"));
  auto participants = GetParticipant(M, field, value);
  if (!participants) return ctx.reply(200, http::Envelope::failure(participants.error().message));
  // "Err" is sent empty on success, so the extension finds the key in either answer.
  ctx.reply(200, http::Envelope::ok().set("Err", "").setJson("Participants",
                                                             recordListJson(*participants, false)));
}

void DistributeRecords_merge(http::Context& ctx) {
  if (auto taken = desk::takeMergedRecords(M, ctx.body(), gateOf(ctx)); !taken)
    return ctx.reply(taken.error().refused ? 400 : 500,
                     http::Envelope::error(taken.error().message));
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_extensionSetting(http::Context& ctx, const StationConfig& station,
                                        const desk::HostLink& hostLink) {
  auto gate = gateOf(ctx);
  auto host = desk::hostToCall(M, station, gate);
  if (!host) return ctx.reply(500, http::Envelope::error(host.error().message));
  if (!host->ip) return ctx.reply(200, http::Envelope::failure("The host cannot be pulled"));
  if (auto pulled = desk::pullSettingsAndFiles(M, hostLink, *host->ip, gate); !pulled)
    return replyPullFailure(ctx, pulled.error());
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_queryAndMerge(http::Context& ctx, const StationConfig& station,
                                     const desk::HostLink& hostLink) {
  auto gate = gateOf(ctx);
  auto host = desk::hostToCall(M, station, gate);
  if (!host) return ctx.reply(500, http::Envelope::error(host.error().message));
  if (!host->ip)
    return ctx.reply(200, http::Envelope::failure(
                              host->why.empty() ? "no host station to merge into" : host->why));
  if (auto merged = desk::mergeIntoHost(M, hostLink, *host->ip, gate); !merged) {
    http::Envelope answer = http::Envelope::failure(merged.error().message);
    setOutcome(answer, merged.error().code);
    return ctx.reply(200, answer);
  }
  ctx.reply(200, http::Envelope::ok());
}

void replyPullFailure(http::Context& ctx, const desk::PullFailure& failure) {
  http::Envelope answer = http::Envelope::error(failure.message);
  setOutcome(answer, failure.code);
  ctx.reply(failure.hostStatus ? failure.hostStatus : 500, answer);
}

}  // namespace tf::api
