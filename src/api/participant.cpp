#include "api/participant.h"

#include "api/distribute.h"
#include "api/error_outcome.h"
#include "api/request_gate.h"
#include "api/workbook_reply.h"
#include "desk/host_station.h"
#include "desk/participant_lookup.h"
#include "desk/station_sync.h"
#include "model/model.h"
#include "model/participant.h"
#include "model/participant_import.h"
#include "model/record_from_json.h"
#include "model/record_json.h"
#include "model/settings.h"
#include "platform/memory.h"
#include "platform/network.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tf::api {

namespace {

constexpr std::string_view kHostAnswer = "host lookup answer";

// {"label": c, "value": c} for each contest; null when there are none (no
// participants).
std::string contestOptionsJson(const std::vector<std::string>& contests) {
  // The contests 5K and 10K give [{"label":"5K","value":"5K"},{"label":"10K","value":"10K"}].
  if (contests.empty()) return "null";
  std::string out = "[";
  for (const auto& contest : contests) {
    // Before the first entry out holds just "[", so a size of 1 means that no comma is due yet.
    if (out.size() > 1) out.push_back(',');
    out.append("{\"label\":");
    appendJsonString(out, contest);
    out.append(",\"value\":");
    appendJsonString(out, contest);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

void replyFailure(http::Context& ctx, const Error& error) {
  ctx.reply(200, http::Envelope::failure(error.message));
}

// The host's answer to a forwarded lookup, {"Result": boolean,
// "Participants": any, "Err": text}, as this station passes it on.
Result<http::Envelope> decodeHostLookup(std::string_view body) {
  auto json = TF_TRY(parseJsonBody(body));
  if (!json.is_object()) return std::unexpected(detail::wrongType(json, kHostAnswer, "", "object"));
  // A missing or null field keeps its default, so {"Result":true} is passed on with Err "",
  // Participants null and Result true. Result or Err of a wrong type fails the decoding instead,
  // which lookUpOnHost answers with 500.
  bool result = false;
  std::string err;
  std::string participants = "null";
  if (auto it = json.find("Result"); it != json.end() && !it->is_null()) {
    if (!it->is_boolean())
      return std::unexpected(detail::wrongType(*it, kHostAnswer, "Result", "bool"));
    result = it->get<bool>();
  }
  if (auto it = json.find("Err"); it != json.end() && !it->is_null()) {
    if (!it->is_string())
      return std::unexpected(detail::wrongType(*it, kHostAnswer, "Err", "string"));
    err = it->get<std::string>();
  }
  // Participants is passed on whatever its shape. The replace handler writes U+FFFD for invalid
  // UTF-8, where the default handler would throw.
  if (auto it = json.find("Participants"); it != json.end())
    participants = it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return http::Envelope()
      .set("Err", err)
      .setJson("Participants", std::move(participants))
      .set("Result", result);
}

// The answer of the dry run and of the import.
http::Envelope readEnvelope(const ParticipantReadResult& read) {
  return http::Envelope::ok()
      .setInt("readRowNum", read.readRowNum)
      .setInt("readColNum", read.readColNum)
      .setInt("addRowNum", read.addRowNum)
      .setInt("updateRowNum", read.updateRowNum)
      .setInt("skipRowNum", read.skipRowNum)
      .setJson("titles", jsonStringList(read.titles));
}

// A failed dry run or import; a workbook refused for its bibs says why in
// "Outcome".
http::Envelope readFailure(const Error& error) {
  auto envelope = http::Envelope::failure(error.message);
  setOutcome(envelope, error.code);
  return envelope;
}

}  // namespace

void Participant_downloadTemplate(http::Context& ctx) {
  const std::string language = toUpperAscii(ctx.query("language", "english"));
  // Any language but "chinese", in whatever letter case, gets the English file name; CreateXlsx
  // still receives the word as it was asked for, in upper case.
  const std::string fileName(language == "CHINESE" ? kTemplateChinese : kTemplateEnglish);
  replyWorkbook(ctx, CreateXlsx(fileName, language), fileName,
                toUpperAscii(ctx.query("returnType", "file")));
}

namespace {
// Reads the workbook a request names, once the station folder's rule lets it.
template <typename Reader>
Result<ParticipantReadResult> readWorkbook(const http::Context& ctx, const StationFolder& folder,
                                           Reader read) {
  const std::string url = ctx.query("fileUrl", kTemplateEnglish);
  TF_TRY(folder.forOperatorFile(url, StationFolder::Access::kRead));
  // The allocator's heaps are given back before and after: the reading's
  // threads leave megabytes in theirs, and what an earlier job (another
  // event file, a list) left there would stay beside the reading's peak.
  platform::returnFreedMemory();
  auto result = read(M, url, toUpperAscii(ctx.query("mode", "reset")));
  platform::returnFreedMemory();
  return result;
}
}  // namespace

void Participant_readFromFileTemp(http::Context& ctx, const StationFolder& folder) {
  auto read = readWorkbook(ctx, folder, ReadParticipantsFromFileTemp);
  if (!read) return ctx.reply(500, readFailure(read.error()));
  ctx.reply(200, readEnvelope(*read));
}

void Participant_readFromFile(http::Context& ctx, const StationFolder& folder) {
  auto read = readWorkbook(ctx, folder, ReadParticipantsFromFile);
  if (!read) return ctx.reply(200, readFailure(read.error()));
  ctx.reply(200, readEnvelope(*read));
}

void Participant_getAll(http::Context& ctx) {
  auto listing = ListAllParticipants(M, platform::largePageMemory());
  if (!listing) return replyFailure(ctx, listing.error());
  // The rows are written and sent after the request lock is let go, from
  // views of the table as it is now; the contests go before them.
  std::shared_ptr<LiveRowsStream<ParticipantModel>> rows = std::move(listing->rows);
  // start receives the text that goes before and after the rows, so that the pieces sent together
  // form one object. It has to run before the stream is handed to the reply.
  rows->start("{\"ContestOptions\":" + contestOptionsJson(listing->contests) + ",\"Participants\":",
              ",\"Result\":true}");
  // The lambda holds its own share of rows, which keeps the stream alive after this handler has
  // returned.
  ctx.replyJsonStream(
      200, [rows](const http::Context::WriteText& write) { return rows->writeNext(write); });
}

void Participant_exportParticipants(http::Context& ctx) {
  ctx.replyEmpty(200);
}

void Participant_deleteAll(http::Context& ctx) {
  if (auto deleted = DeleteAllParticipants(M); !deleted) return replyFailure(ctx, deleted.error());
  ctx.reply(200, http::Envelope::ok().set("Message", "All participants deleted successfully"));
}

void Participant_count(http::Context& ctx) {
  auto count = CountParticipants(M);
  if (!count) return replyFailure(ctx, count.error());
  ctx.reply(200, http::Envelope::ok().setInt("TotalCount", *count));
}

void Participant_page(http::Context& ctx) {
  // Offset and Limit are parsed before the search, so text that is no number is refused without
  // touching the table.
  auto offset = parseDecimal(ctx.query("Offset", "0"));
  if (!offset) return replyFailure(ctx, offset.error());
  auto limit = parseDecimal(ctx.query("Limit", "50"));
  if (!limit) return replyFailure(ctx, limit.error());
  auto page = SearchParticipants(M, trim(ctx.query("Search")), *offset, *limit);
  if (!page) return replyFailure(ctx, page.error());
  // Total counts the matches, not the records of this page: with 120 matches, Offset=100 and
  // Limit=50 give 20 records and Total 120.
  ctx.reply(200, http::Envelope::ok()
                     .setJson("Participants", recordListJson(page->participants, false))
                     .setInt("Total", page->total));
}

void Participant_host(http::Context& ctx, const StationConfig& station,
                      const desk::HostLink& host) {
  auto hostIp = GetIPFromSettings(M);
  if (!hostIp) return ctx.reply(500, http::Envelope::error(hostIp.error().message));
  // On the host itself there is nobody to copy from (and asking this very
  // station would wait for the lock this request holds).
  if (desk::namesThisStation(station, *hostIp)) return ctx.reply(200, http::Envelope::failure(""));
  auto gate = gateOf(ctx);
  const uint64_t generation = M.EventFileGeneration;
  auto connected = gate.waitFor([&] { return platform::IsWLANConnected(*hostIp); });
  if (M.EventFileGeneration != generation)
    return ctx.reply(500, http::Envelope::error(desk::kSwitchedWhileHostAsked));
  if (!connected) return ctx.reply(200, http::Envelope::failure(connected.error().message));
  if (auto pulled = desk::pullParticipants(M, host, *hostIp, gate); !pulled)
    return replyPullFailure(ctx, pulled.error());
  ctx.reply(200, http::Envelope::ok());
}

void Participant_get(http::Context& ctx, const StationConfig& station, const desk::HostLink& host) {
  const std::string field = toUpperAscii(ctx.query("Field"));
  const std::string value = toUpperAscii(ctx.query("Value"));
  // A failing settings read answers 500, a failing local lookup in the
  // usual envelope.
  auto ip = GetIPFromSettings(M);
  if (!ip) return ctx.reply(500, http::Envelope::error(ip.error().message));
  auto lookup = desk::lookUpParticipants(M, station, host, *ip, field, value, gateOf(ctx));
  if (!lookup) return replyFailure(ctx, lookup.error());
  if (lookup->source == desk::ParticipantLookup::kHost) {
    auto envelope = decodeHostLookup(lookup->hostBody);
    if (!envelope) return ctx.reply(500, http::Envelope::error(envelope.error().message));
    return ctx.reply(200, envelope->set("Source", "host"));
  }
  http::Envelope answer = http::Envelope::ok()
                              .set("Err", "")
                              .setJson("Participants", recordListJson(lookup->participants, false))
                              .set("Source", desk::sourceName(lookup->source));
  if (!lookup->hostWhy.empty()) answer.set("HostErr", lookup->hostWhy);
  if (lookup->hostRefused) answer.set("HostOutcome", "notPaired");
  ctx.reply(200, answer);
}

void Participant_post(http::Context& ctx) {
  // The body goes to the model as received. The answer carries the one record that the model
  // returns, a single object although the key is plural.
  auto created = CreateParticipant(M, ctx.body());
  if (!created) return replyFailure(ctx, created.error());
  ctx.reply(200, http::Envelope::ok().setJson("Participants", recordJson(*created)));
}

void Participant_put(http::Context& ctx) {
  auto updated = UpdateParticipant(M, ctx.body());
  if (!updated) return replyFailure(ctx, updated.error());
  ctx.reply(200, http::Envelope::ok().setJson("Participants", recordJson(*updated)));
}

void Participant_delete(http::Context& ctx) {
  auto deleted =
      DeleteParticipant(M, toUpperAscii(ctx.query("Field")), toUpperAscii(ctx.query("Value")));
  if (!deleted) return replyFailure(ctx, deleted.error());
  // Participants is null here rather than the removed rows; the key is kept as in the other crud
  // answers.
  ctx.reply(200, http::Envelope::ok().setJson("Participants", "null"));
}

}  // namespace tf::api
