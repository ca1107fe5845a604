#include "desk/platform_notice.h"

#include "rovaly/answers.h"
#include "util/codec.h"
#include "util/console.h"

namespace tf::desk {

namespace {
// Answer bodies written to the log are cut to this length.
constexpr size_t kLoggedBodyBytes = 2000;
}  // namespace

std::expected<void, NoticeFailure> tellPlatform(const rovaly::Platform& platform,
                                                const TimingSettings& timing,
                                                const DistributeData& pickUp, const Time& sentAt) {
  rovaly::SentBib sent{
      pickUp.Bib,          pickUp.Gender,     pickUp.IdCode,
      pickUp.Contest,      pickUp.Name,       timing.TimingID,
      formatPlain(sentAt), timing.TimingSlug, md5Hex(timing.TimingSlug + pickUp.Bib)};
  logline::line("请求的 API URL: " + rovaly::maskToken(platform.sentBibsUrl(sent)));
  auto answer = platform.sentBibs(sent);
  if (!answer) {
    logline::line("更新领物统计失败" + answer.error().message);
    return std::unexpected(NoticeFailure{false, "更新领物统计失败"});
  }
  logline::line("响应状态码: " + std::to_string(answer->status));
  if (answer->status != 200) {
    logline::line("请求失败，状态码：" + std::to_string(answer->status) + "，错误信息：" +
                  answer->body.substr(0, kLoggedBodyBytes));
    return std::unexpected(
        NoticeFailure{true, "请求失败，状态码：" + std::string(http::statusText(answer->status))});
  }
  auto message = rovaly::readSentMessage(answer->body);
  if (!message) {
    logline::line("解析响应失败: " + message.error().message);
    return std::unexpected(NoticeFailure{false, "解析API响应失败"});
  }
  logline::line("API 返回消息: " + *message);
  return {};
}

}  // namespace tf::desk
