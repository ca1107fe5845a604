/*
 * Carries one bib through the hand-out, from the runner lookup to the message for the host
 * station. The settings flags decide whether the waiver check and the platform notice take part;
 * the ticket and the stored record do not depend on them. The helpers for the platform and the
 * host return outcomes rather than errors, and print passes these straight to its caller. Order
 * matters: what can refuse a runner comes before the ticket, and others are told only after the
 * pick-up is stored.
 */
#include "desk/pick_up.h"

#include <optional>

#include "desk/host_station.h"
#include "desk/ticket_printer.h"
#include "desk/waiver_check.h"
#include "http/outbound.h"
#include "model/distribute.h"
#include "model/participant.h"
#include "model/settings.h"
#include "platform/network.h"
#include "rovaly/answers.h"
#include "util/codec.h"
#include "util/console.h"

namespace tf::desk {

namespace {

constexpr const char* kNotOnTheHostsLan =
    "主分机未在同一局域网，主分机数据不同步，请连接正确的WLAN！";
// Answer bodies written to the log are cut to this length.
constexpr size_t kLoggedBodyBytes = 2000;

// An empty optional means the platform took the notice and the pick-up goes on; a filled one is
// the outcome that ends it.
std::optional<PickUpOutcome> notifyPlatform(const rovaly::PlatformClient& platform,
                                            const TimingSettings& timing,
                                            const ParticipantModel& runner, const Time& sentAt) {
  // The last field is the MD5 of the slug directly followed by the bib, without a separator: slug
  // "run" and bib "A12" hash "runA12".
  rovaly::SentBib sent{
      runner.Bib,          runner.Gender,     runner.IdCode,
      runner.Contest,      runner.Name,       timing.TimingID,
      formatPlain(sentAt), timing.TimingSlug, md5Hex(timing.TimingSlug + runner.Bib)};
  logline::line("请求的 API URL: " + rovaly::maskToken(platform.sentBibsUrl(sent)));
  auto answer = platform.sentBibs(sent);
  if (!answer) {
    logline::line("更新领物统计失败" + answer.error().message);
    return PickUpOutcome{PickUpResult::kPlatformUnreachable, "更新领物统计失败"};
  }
  logline::line("响应状态码: " + std::to_string(answer->status));
  if (answer->status != 200) {
    logline::line("请求失败，状态码：" + std::to_string(answer->status) + "，错误信息：" +
                  answer->body.substr(0, kLoggedBodyBytes));
    return PickUpOutcome{PickUpResult::kPlatformRefused,
                         "请求失败，状态码：" + std::string(http::statusText(answer->status))};
  }
  auto message = rovaly::readSentMessage(answer->body);
  if (!message) {
    logline::line("解析响应失败: " + message.error().message);
    return PickUpOutcome{PickUpResult::kPlatformUnreachable, "解析API响应失败"};
  }
  logline::line("API 返回消息: " + *message);
  return std::nullopt;
}

// Passes the pick-up to the host station, or ends on the host itself.
PickUpOutcome tellHost(Model& m, const StationConfig& station, const std::string& bib,
                       const std::string& uuid) {
  auto ip = GetIPFromSettings(m);
  if (!ip) return {PickUpResult::kHostUnknown, ip.error().message};
  // This station is the host: nobody to tell. Checked before the echo test,
  // so a host without any network still prints.
  if (namesThisStation(station, *ip)) return {};
  // An echo test that itself fails counts as not connected.
  if (!platform::IsWLANConnected(*ip).value_or(false))
    return {PickUpResult::kNotOnHostsNetwork, kNotOnTheHostsLan};
  auto answer = hostGet(station, *ip,
                        "/api/distribute/extension?UUID=" + http::percentEncode(uuid) +
                            "&Bib=" + http::percentEncode(bib));
  if (!answer) return {PickUpResult::kHostUnreachable, answer.error().message};
  if (answer->status != 200)
    return {PickUpResult::kHostRefused,
            "API returned a non-OK status: " + std::to_string(answer->status), answer->status};
  return {};
}

}  // namespace

PickUpOutcome PickUp::print(const std::string& bib) const {
  std::optional<ParticipantModel> runner;
  // A failed lookup is only logged and then counts as no runner; when several rows share the bib,
  // the first one is used.
  if (auto found = GetParticipant(m_, "Bib", bib); !found)
    logline::line("获取这个人的名单有误 " + found.error().message);
  else if (!found->empty())
    runner = std::move(found->front());

  // Unreadable flags all count as off.
  const SignedSettings flags = GetSignedFromSettings(m_).value_or(SignedSettings{});
  // Read even when every flag is off, so a missing timing event ends the pick-up before a ticket
  // is printed.
  auto timing = GetTimingFromSettings(m_);
  if (!timing) return {PickUpResult::kNoTimingEvent, "Rovaly计时赛事ID未设置"};

  if (flags.Signed) {
    if (!runner)
      return {PickUpResult::kRunnerNotFound,
              std::string(kRecordNotFound) + ": no participant has the bib \"" + bib + "\""};
    if (auto stop = checkWaiver(m_, platform_, *timing, *runner, flags.TeamSend)) return *stop;
  }

  // A ticket that did not come out does not stop the hand-out: the log says.
  auto printed = printTicket(station_, bib);
  m_.LastTicket = {bib, printed.has_value(), printed ? std::string() : printed.error().message};
  if (!printed) logline::line("执行打印命令时出错:" + printed.error().message);

  // The same UUID goes into the local record and to the host, so both stations know this pick-up
  // by one identifier.
  const std::string uuid = newUuid();
  if (auto recorded = RecordPickUp(m_, bib, uuid); !recorded)
    return {PickUpResult::kNotRecorded, recorded.error().message};

  // Without a runner there is nothing to fill the notice with, so it is skipped. A failure here
  // ends the pick-up before the host is told, while the ticket and the record stay.
  if (flags.Sendbib && runner) {
    if (auto stop = notifyPlatform(platform_, *timing, *runner, m_.clock->now())) return *stop;
  }

  return tellHost(m_, station_, bib, uuid);
}

}  // namespace tf::desk
