/*
 * Answers the pick-up desk's requests by calling the desk and model functions and translating
 * their results into a status and an envelope. A print runs through desk::PickUp, whose outcome is
 * looked up in a table checked at compile time. The other handlers leave at the first failing
 * step. The two extension-side handlers first find the host's address with desk::hostToCall and
 * call the host only when there is one.
 */
#include "api/distribute.h"

#include <iterator>

#include "api/list_reply.h"
#include "desk/host_station.h"
#include "desk/pick_up.h"
#include "desk/station_sync.h"
#include "model/distribute.h"
#include "model/participant.h"
#include "model/record_json.h"
#include "model/record_list_json.h"
#include "util/codec.h"
#include "util/strings.h"

namespace tf::api {

namespace {

// How each pick-up outcome answers: the status (0: the host station's own)
// and the envelope's form.
enum class Form { kOk, kFailure, kErrOnly, kError };
// One row of the table: the outcome it belongs to, kept so that the row's position can be checked,
// and how that outcome is answered.
struct Answer {
  desk::PickUpResult result;
  int status;
  Form form;
};
// Rows are found by index, not searched, so their order must be that of the PickUpResult values.
// Many refusals answer 200, with the reason in the envelope; a 500 is for a host that is unknown
// or cannot be reached.
constexpr Answer kAnswers[] = {
    {desk::PickUpResult::kPrinted, 200, Form::kOk},
    {desk::PickUpResult::kNoTimingEvent, 200, Form::kFailure},
    {desk::PickUpResult::kRunnerNotFound, 200, Form::kFailure},
    {desk::PickUpResult::kWaiverUnsigned, 200, Form::kFailure},
    {desk::PickUpResult::kPlatformUnreachable, 200, Form::kFailure},
    {desk::PickUpResult::kPlatformRefused, 200, Form::kFailure},
    {desk::PickUpResult::kNotRecorded, 200, Form::kFailure},
    {desk::PickUpResult::kHostUnknown, 500, Form::kErrOnly},
    {desk::PickUpResult::kNotOnHostsNetwork, 200, Form::kErrOnly},
    {desk::PickUpResult::kHostUnreachable, 500, Form::kError},
    {desk::PickUpResult::kHostRefused, 0, Form::kError},
};

// The table holds every outcome, at the index of its value.
constexpr bool coversEveryOutcome() {
  // Two rows swapped by mistake fail here, because each row's own result must equal its index.
  for (size_t i = 0; i < std::size(kAnswers); ++i)
    if (static_cast<size_t>(kAnswers[i].result) != i) return false;
  // The size check takes kHostRefused as the last value: the 11 rows need it to be 10. A new
  // outcome therefore goes before it, with its row at the same position.
  return std::size(kAnswers) == static_cast<size_t>(desk::PickUpResult::kHostRefused) + 1;
}
static_assert(coversEveryOutcome());

// Only kOk drops the message. The switch has no default, so a compiler that checks enum switches
// can point out a Form added without a case.
http::Envelope envelopeOf(Form form, const std::string& message) {
  switch (form) {
    case Form::kOk:
      return http::Envelope::ok();
    case Form::kFailure:
      return http::Envelope::failure(message);
    case Form::kErrOnly:
      return http::Envelope().set("Err", message);
    case Form::kError:
      break;
  }
  return http::Envelope::error(message);
}

void replyPickUp(http::Context& ctx, const desk::PickUpOutcome& outcome) {
  TF_ASSERT(static_cast<size_t>(outcome.result) < std::size(kAnswers));
  const Answer& answer = kAnswers[static_cast<size_t>(outcome.result)];
  // For kHostRefused the row's status is 0, so a host that answered 403 makes this station answer
  // 403 as well, with the message in the error envelope.
  ctx.reply(answer.status != 0 ? answer.status : outcome.hostStatus,
            envelopeOf(answer.form, outcome.message));
}

}  // namespace

void DistributeRecords_getAll(http::Context& ctx) {
  std::string num = ctx.query("Num", "9999999999");
  // The limit is checked before the list is started, so a value such as "ten" gets a plain failure
  // that quotes it. The default is beyond the 32-bit range.
  auto limit = parseInt64(num);
  if (!limit) {
    ctx.reply(200, http::Envelope::failure("Num: \"" + num + "\" is not a 64-bit integer"));
    return;
  }
  replyList(ctx, "Data", [&](TextChunks& out) { return GetAllDistributeData(M, *limit, out); });
}

void Distribute_lastTicket(http::Context& ctx) {
  // "Result" is true even when the last print failed, since it tells that the question was
  // answered; the printer's own state is in Printed and Err.
  ctx.reply(200, http::Envelope::ok()
                     .set("Bib", M.LastTicket.Bib)
                     .set("Err", M.LastTicket.Err)
                     .set("Printed", M.LastTicket.Printed));
}

void Distribute_print(http::Context& ctx, const StationConfig& station,
                      const rovaly::PlatformClient& platform) {
  const std::string bib = toUpperAscii(ctx.query("Bib"));
  replyPickUp(ctx, desk::PickUp(M, station, platform).print(bib));
}

void DistributeRecords_extension(http::Context& ctx) {
  const std::string uuidText = toUpperAscii(ctx.query("UUID"));
  const std::string bib = toUpperAscii(ctx.query("Bib"));
  // A pick-up that cannot be named is not taken at all: no record, no mark.
  auto uuid = normaliseUuid(uuidText);
  if (!uuid)
    return ctx.reply(200, http::Envelope::failure("the pick-up's UUID \"" + uuidText +
                                                  "\" is not valid: " + uuid.error().message));
  // RecordPickUp gets the normalised UUID, not the text of the request, so different spellings of
  // one UUID do not count as different pick-ups.
  if (auto recorded = RecordPickUp(M, bib, *uuid); !recorded)
    return ctx.reply(200, http::Envelope::failure(recorded.error().message));
  ctx.reply(200, http::Envelope::ok());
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
  // The whole body is decoded before anything is written, so a list that cannot be read changes no
  // record. That is the sender's error, 400; a failed write is this station's, 500.
  auto records = decodeRecordList<DistributeData>(ctx.body(), "");
  if (!records) return ctx.reply(400, http::Envelope::error(records.error().message));
  if (auto written = writeDataToDistributeRecords(M, records->records); !written)
    return ctx.reply(500, http::Envelope::error(written.error().message));
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_extensionSetting(http::Context& ctx, const StationConfig& station) {
  auto host = desk::hostToCall(M, station);
  if (!host) return ctx.reply(500, http::Envelope::error(host.error().message));
  // A host without an address is not an error of hostToCall but a normal result, so it answers 200
  // with a failure.
  if (!host->ip) return ctx.reply(200, http::Envelope::failure("The host cannot be pulled"));
  if (auto pulled = desk::pullSettingsAndFiles(M, station, *host->ip); !pulled) {
    // The host's status is passed on when it gave one: 404 stays 404, while 0, no status, becomes
    // 500.
    int status = pulled.error().hostStatus ? pulled.error().hostStatus : 500;
    return ctx.reply(status, http::Envelope::error(pulled.error().message));
  }
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_queryAndMerge(http::Context& ctx, const StationConfig& station) {
  auto host = desk::hostToCall(M, station);
  if (!host) return ctx.reply(500, http::Envelope::error(host.error().message));
  // The reason hostToCall gives is preferred; the fixed text is used only when that reason is
  // empty. Here a failed merge also answers 200, unlike a failed pull of the settings.
  if (!host->ip)
    return ctx.reply(200, http::Envelope::failure(
                              host->why.empty() ? "no host station to merge into" : host->why));
  if (auto merged = desk::mergeIntoHost(M, station, *host->ip); !merged)
    return ctx.reply(200, http::Envelope::failure(merged.error().message));
  ctx.reply(200, http::Envelope::ok());
}

}  // namespace tf::api
