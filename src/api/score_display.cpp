#include "api/score_display.h"

#include "model/settings.h"
#include "rovaly/answers.h"

namespace tf::api {

namespace {

// The four values, keys in ascending order like every answer object.
std::string scoreData(const rovaly::ClockScore& score) {
  return http::Envelope()
      .set("Bib", score.bib)
      .set("Name", score.name)
      .set("NetScore", score.netScore)
      .set("TotalScore", score.totalScore)
      .json();
}

}  // namespace

void ScoreDisplay_queryScore(http::Context& ctx, const rovaly::PlatformClient& platform) {
  // Without an event file the settings cannot be read: that is the answer.
  auto timing = GetTimingFromSettings(M);
  if (!timing) return ctx.reply(500, http::Envelope::error(timing.error().message));

  const std::string epc = ctx.query("Epc");
  rovaly::CallResult answer;
  ctx.outsideRequestLock([&] { answer = platform.clockScore(timing->TimingID, epc); });
  if (!answer) return ctx.reply(500, http::Envelope::error(answer.error().message));
  if (answer->status != 200)
    return ctx.reply(answer->status, http::Envelope::error("API returned a non-OK status: " +
                                                           std::to_string(answer->status)));

  auto score = rovaly::readClockScore(answer->body);
  if (!score) return ctx.reply(500, http::Envelope::error(score.error().message));
  if (score->noSuchChip) {
    ctx.reply(200, http::Envelope().set("Result", false).set("msg", "无此EPC编码"));
    return;
  }
  if (score->noScore) {
    ctx.reply(200, http::Envelope().set("Result", false).set("msg", "无成绩"));
    return;
  }
  ctx.reply(200, http::Envelope::ok().setJson("Data", scoreData(*score)));
}

}  // namespace tf::api
