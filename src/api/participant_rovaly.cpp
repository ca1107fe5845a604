#include "api/participant_rovaly.h"

#include "model/platform_import.h"
#include "model/settings.h"
#include "rovaly/answers.h"
#include "util/console.h"
#include "util/strings.h"

namespace tf::api {

namespace {

// Age: the number the age group holds (20 when it holds none); else from the
// ID number (20 when it gives none); else 99.
int64_t ageOf(const ParticipantModel& p, const CivilDate& today) {
  if (!p.AgeGroup.empty()) return parseInt64(p.AgeGroup).value_or(20);
  if (!p.IdCode.empty()) return p.CalculateAgeFromIDCard(today).value_or(20);
  return 99;
}

ParticipantModel participantOf(rovaly::Runner&& r, const CivilDate& today) {
  ParticipantModel p;
  p.Bib = std::move(r.bib);
  p.Name = std::move(r.name);
  p.Gender = std::move(r.gender);
  p.Contest = std::move(r.itemTitle);
  p.ChipCode = std::move(r.epc);
  p.IdCode = std::move(r.id_card);
  p.MobilePhone = std::move(r.phone);
  p.Team = std::move(r.team);
  p.StartZone = std::move(r.area);
  p.ClothingSizes = std::move(r.t_shirt);
  p.Window = std::move(r.window);
  p.AgeGroup = std::move(r.age_group);
  p.Type = std::move(r.type);
  p.Age = ageOf(p, today);
  return p;
}

}  // namespace

void Participant_rovaly(http::Context& ctx, const rovaly::PlatformClient& platform) {
  // Without an event file the settings cannot be read: that is the answer.
  auto timing = GetTimingFromSettings(M);
  if (!timing) return ctx.reply(500, http::Envelope::error(timing.error().message));

  console::line(platform.runnerInfoUrl(timing->TimingID, timing->TimingSlug));
  auto answer = platform.runnerInfo(timing->TimingID, timing->TimingSlug);
  if (!answer) return ctx.reply(500, http::Envelope::error(answer.error().message));
  // The status is not looked at: an answer without "runner" imports nobody.
  auto runners = rovaly::readRunnerInfo(answer->body);
  if (!runners) return ctx.reply(500, http::Envelope::error(runners.error().message));

  const CivilDate today = localToday();
  std::vector<ParticipantModel> participants;
  participants.reserve(runners->size());
  for (auto& runner : *runners) participants.push_back(participantOf(std::move(runner), today));
  if (auto inserted = InsertParticipantsMarkingPickUps(M, participants); !inserted)
    return ctx.reply(500, http::Envelope::error(inserted.error().message));
  ctx.reply(200, http::Envelope::ok());
}

}  // namespace tf::api
