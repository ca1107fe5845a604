#include "desk/waiver_check.h"

#include "http/outbound.h"
#include "model/participant.h"
#include "rovaly/answers.h"
#include "util/console.h"

namespace tf::desk {

namespace {

PickUpOutcome refuse(PickUpResult result, std::string message) {
  return {result, std::move(message)};
}

// A failed step of the team rule: the console line, and the same text as
// the outcome, so the desk sees why nothing printed.
PickUpOutcome teamStepFailed(std::string_view prefix, std::string_view error) {
  std::string line = std::string(prefix) + std::string(error);
  console::line(line);
  return refuse(PickUpResult::kPlatformUnreachable, line);
}

std::string_view prefixOf(http::OutboundFailureKind kind) {
  switch (kind) {
    case http::OutboundFailureKind::kAddress:
      return "创建请求错误:";
    case http::OutboundFailureKind::kTransport:
    case http::OutboundFailureKind::kRefused:
      return "请求错误:";
    case http::OutboundFailureKind::kAnswer:
      return "读取响应内容错误:";
  }
  return "请求错误:";
}

std::optional<PickUpOutcome> checkTeam(const rovaly::Platform& platform,
                                       const TimingSettings& timing,
                                       const std::vector<ParticipantModel>& members) {
  for (const auto& member : members) {
    if (member.IsPrint == "1") return std::nullopt;
    auto answer = platform.statementSigns(timing.TimingID, timing.TimingSlug, member.IdCode);
    if (!answer) return teamStepFailed(prefixOf(answer.error().kind), answer.error().message);
    auto signs = rovaly::readStatementSigns(answer->body);
    if (!signs) return teamStepFailed("解析JSON错误:", signs.error().message);
    if (!signs->has_value()) return teamStepFailed("无法获取statement_signs数组", "");
    if (**signs != 1) return refuse(PickUpResult::kWaiverUnsigned, "该团队有人未签署免责声明");
  }
  return std::nullopt;
}

std::optional<PickUpOutcome> checkRunner(const rovaly::Platform& platform,
                                         const TimingSettings& timing,
                                         const ParticipantModel& runner) {
  auto answer = platform.sendBibsQuery(timing.TimingID, runner.IdCode);
  if (!answer) {
    logline::line("查询免责签署错误" + answer.error().message);
    return refuse(PickUpResult::kPlatformUnreachable, "可能未联网");
  }
  if (answer->status != 200)
    return refuse(PickUpResult::kPlatformRefused,
                  "请求失败，状态码：" + std::string(http::statusText(answer->status)));
  std::string signedText;
  if (auto read = rovaly::readSigned(answer->body); read)
    signedText = std::move(*read);
  else
    logline::line("接收响应数据出错" + read.error().message);
  logline::line("查询结果为" + signedText);
  if (signedText.empty()) return refuse(PickUpResult::kWaiverUnsigned, "未签署免责声明");
  return std::nullopt;
}

}  // namespace

WaiverSubject readWaiverSubject(Model& m, const ParticipantModel& runner, bool teamRule) {
  WaiverSubject subject{runner, std::nullopt};
  if (runner.Team.empty() || !teamRule) return subject;
  auto members = GetParticipant(m, "Team", runner.Team);
  if (!members) {
    logline::line("获取这个人的名单有误 " + members.error().message);
    subject.team.emplace();  // the team counts as empty
  } else {
    subject.team = std::move(*members);
  }
  return subject;
}

std::optional<PickUpOutcome> checkWaiver(const rovaly::Platform& platform,
                                         const TimingSettings& timing,
                                         const WaiverSubject& subject) {
  if (subject.team) return checkTeam(platform, timing, *subject.team);
  return checkRunner(platform, timing, subject.runner);
}

}  // namespace tf::desk
