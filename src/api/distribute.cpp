#include "api/distribute.h"

#include <optional>

#include "api/list_reply.h"
#include "api/midware.h"
#include "api/ticket_printer.h"
#include "api/waiver_check.h"
#include "desk/host_station.h"
#include "desk/station_sync.h"
#include "model/distribute.h"
#include "model/participant.h"
#include "model/record_json.h"
#include "model/record_list_json.h"
#include "model/settings.h"
#include "platform/network.h"
#include "rovaly/answers.h"
#include "util/codec.h"
#include "util/console.h"
#include "util/strings.h"

namespace tf::api {

namespace {

constexpr const char* kNotOnTheHostsLan =
    "主分机未在同一局域网，主分机数据不同步，请连接正确的WLAN！";
// Answer bodies written to the log are cut to this length.
constexpr size_t kLoggedBodyBytes = 2000;

// Marks the runner printed and records the pick-up, both or neither.
Result<void> recordPickUp(const std::string& bib, const std::string& uuid) {
  auto db = M.database();
  if (!db) return std::unexpected(db.error());
  auto transaction = db::Transaction::begin(**db);
  if (!transaction) return std::unexpected(transaction.error());
  TF_TRY(SetIsPrint(M, bib));
  TF_TRY(CreatDistributeData(M, bib, uuid));
  return transaction->commit();
}

// The notification URL as the log shows it: without the token's value, which
// is what lets the platform take the notification.
std::optional<PrintStop> notifyPlatform(const rovaly::PlatformClient& platform,
                                        const TimingSettings& timing,
                                        const ParticipantModel& runner) {
  rovaly::SentBib sent{runner.Bib,
                       runner.Gender,
                       runner.IdCode,
                       runner.Contest,
                       runner.Name,
                       timing.TimingID,
                       formatPlain(Time::now()),
                       timing.TimingSlug,
                       GenerateMD5(timing.TimingSlug + runner.Bib)};
  logline::line("请求的 API URL: " + rovaly::maskToken(platform.sentBibsUrl(sent)));
  auto answer = platform.sentBibs(sent);
  if (!answer) {
    logline::line("更新领物统计失败" + answer.error().message);
    return PrintStop{200, http::Envelope::failure("更新领物统计失败")};
  }
  logline::line("响应状态码: " + std::to_string(answer->status));
  if (answer->status != 200) {
    logline::line("请求失败，状态码：" + std::to_string(answer->status) + "，错误信息：" +
                  answer->body.substr(0, kLoggedBodyBytes));
    return PrintStop{200, http::Envelope::failure("请求失败，状态码：" +
                                                  std::string(http::statusText(answer->status)))};
  }
  auto message = rovaly::readSentMessage(answer->body);
  if (!message) {
    logline::line("解析响应失败: " + message.error().message);
    return PrintStop{200, http::Envelope::failure("解析API响应失败")};
  }
  logline::line("API 返回消息: " + *message);
  return std::nullopt;
}

// Passes the pick-up to the host station, or ends on the host itself.
PrintStop tellHost(const StationConfig& station, const std::string& bib, const std::string& uuid) {
  auto ip = GetIPFromSettings(M);
  if (!ip) return {500, http::Envelope().set("Err", ip.error().message)};
  // This station is the host: nobody to tell. Checked before the echo test,
  // so a host without any network still answers success.
  if (desk::namesThisStation(station, *ip)) return {200, http::Envelope::ok()};
  if (!platform::IsWLANConnected(*ip).value_or(false))
    return {200, http::Envelope().set("Err", kNotOnTheHostsLan)};
  auto answer = desk::hostGet(station, *ip,
                              "/api/distribute/extension?UUID=" + http::percentEncode(uuid) +
                                  "&Bib=" + http::percentEncode(bib));
  if (!answer) return {500, http::Envelope::error(answer.error().message)};
  if (answer->status != 200)
    return {answer->status, http::Envelope::error("API returned a non-OK status: " +
                                                  std::to_string(answer->status))};
  return {200, http::Envelope::ok()};
}

}  // namespace

void DistributeRecords_getAll(http::Context& ctx) {
  std::string num = ctx.query("Num", "9999999999");
  auto limit = parseInt64(num);
  if (!limit) {
    ctx.reply(200, http::Envelope::failure("Num: \"" + num + "\" is not a 64-bit integer"));
    return;
  }
  replyList(ctx, "Data", [&](TextChunks& out) { return GetAllDistributeData(M, *limit, out); });
}

void Distribute_lastTicket(http::Context& ctx) {
  ctx.reply(200, http::Envelope::ok()
                     .set("Bib", M.LastTicket.Bib)
                     .set("Err", M.LastTicket.Err)
                     .set("Printed", M.LastTicket.Printed));
}

void Distribute_print(http::Context& ctx, const StationConfig& station,
                      const rovaly::PlatformClient& platform) {
  const std::string bib = toUpperAscii(ctx.query("Bib"));
  std::optional<ParticipantModel> runner;
  if (auto found = GetParticipant(M, "Bib", bib); !found)
    logline::line("获取这个人的名单有误 " + found.error().message);
  else if (!found->empty())
    runner = std::move(found->front());

  // Unreadable flags all count as off.
  const SignedSettings flags = GetSignedFromSettings(M).value_or(SignedSettings{});
  auto timing = GetTimingFromSettings(M);
  if (!timing) return ctx.reply(200, http::Envelope::failure("Rovaly计时赛事ID未设置"));

  if (flags.Signed) {
    if (!runner)
      return ctx.reply(200,
                       http::Envelope::failure(std::string(kRecordNotFound) +
                                               ": no participant has the bib \"" + bib + "\""));
    if (auto stop = checkWaiver(M, platform, *timing, *runner, flags.TeamSend))
      return ctx.reply(stop->status, stop->answer);
  }

  // A ticket that did not come out does not stop the hand-out: the log says.
  auto printed = printTicket(station, bib);
  M.LastTicket = {bib, printed.has_value(), printed ? std::string() : printed.error().message};
  if (!printed) logline::line("执行打印命令时出错:" + printed.error().message);

  const std::string uuid = newUuid();
  if (auto recorded = recordPickUp(bib, uuid); !recorded)
    return ctx.reply(200, http::Envelope::failure(recorded.error().message));

  if (flags.Sendbib && runner) {
    if (auto stop = notifyPlatform(platform, *timing, *runner))
      return ctx.reply(stop->status, stop->answer);
  }

  PrintStop end = tellHost(station, bib, uuid);
  ctx.reply(end.status, end.answer);
}

void DistributeRecords_extension(http::Context& ctx) {
  const std::string uuidText = toUpperAscii(ctx.query("UUID"));
  const std::string bib = toUpperAscii(ctx.query("Bib"));
  // A pick-up that cannot be named is not taken at all: no record, no mark.
  auto uuid = normaliseUuid(uuidText);
  if (!uuid)
    return ctx.reply(200, http::Envelope::failure("the pick-up's UUID \"" + uuidText +
                                                  "\" is not valid: " + uuid.error().message));
  if (auto recorded = recordPickUp(bib, *uuid); !recorded)
    return ctx.reply(200, http::Envelope::failure(recorded.error().message));
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_extensionQuery(http::Context& ctx) {
  const std::string field = toUpperAscii(ctx.query("Field"));
  const std::string value = toUpperAscii(ctx.query("Value"));
  auto participants = GetParticipant(M, field, value);
  if (!participants) return ctx.reply(200, http::Envelope::failure(participants.error().message));
  ctx.reply(200, http::Envelope::ok().set("Err", "").setJson("Participants",
                                                             recordListJson(*participants, false)));
}

void DistributeRecords_merge(http::Context& ctx) {
  auto records = decodeRecordList<DistributeData>(ctx.body(), "");
  if (!records) return ctx.reply(400, http::Envelope::error(records.error().message));
  if (auto written = writeDataToDistributeRecords(M, records->records); !written)
    return ctx.reply(500, http::Envelope::error(written.error().message));
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_extensionSetting(http::Context& ctx, const StationConfig& station) {
  auto host = desk::hostToCall(M, station);
  if (!host) return ctx.reply(500, http::Envelope::error(host.error().message));
  if (!host->ip) return ctx.reply(200, http::Envelope::failure("The host cannot be pulled"));
  if (auto pulled = desk::pullSettingsAndFiles(M, station, *host->ip); !pulled) {
    int status = pulled.error().hostStatus ? pulled.error().hostStatus : 500;
    return ctx.reply(status, http::Envelope::error(pulled.error().message));
  }
  ctx.reply(200, http::Envelope::ok());
}

void DistributeRecords_queryAndMerge(http::Context& ctx, const StationConfig& station) {
  auto host = desk::hostToCall(M, station);
  if (!host) return ctx.reply(500, http::Envelope::error(host.error().message));
  if (!host->ip)
    return ctx.reply(200, http::Envelope::failure(
                              host->why.empty() ? "no host station to merge into" : host->why));
  if (auto merged = desk::mergeIntoHost(M, station, *host->ip); !merged)
    return ctx.reply(200, http::Envelope::failure(merged.error().message));
  ctx.reply(200, http::Envelope::ok());
}

}  // namespace tf::api
