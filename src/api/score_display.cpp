#include "api/score_display.h"

#include "model/settings.h"
#include "rovaly/answers.h"

namespace tf::api {

namespace {

void replyError(http::Context& ctx, int status, std::string_view text) {
  ctx.reply(status, http::Envelope().set("error", text));
}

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
  if (!timing) return replyError(ctx, 500, timing.error().message);

  auto answer = platform.clockScore(timing->TimingID, ctx.query("Epc"));
  if (!answer) return replyError(ctx, 500, answer.error().message);
  if (answer->status != 200)
    return replyError(ctx, answer->status,
                      "API returned a non-OK status: " + std::to_string(answer->status));

  auto score = rovaly::readClockScore(answer->body);
  if (!score) return replyError(ctx, 500, score.error().message);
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
