#include "desk/runner_import.h"

#include "model/model.h"
#include "model/platform_import.h"
#include "model/settings.h"
#include "rovaly/answers.h"
#include "util/console.h"
#include "util/strings.h"

namespace tf::desk {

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

Result<void> ImportRunnersFromPlatform(Model& m, const rovaly::PlatformClient& platform,
                                       const LockGate& gate) {
  // Without an event file the settings cannot be read: that is the failure.
  auto timing = TF_TRY(GetTimingFromSettings(m));
  const uint64_t generation = m.EventFileGeneration;

  console::line(platform.runnerInfoUrl(timing.TimingID, timing.TimingSlug));
  auto runners = gate.waitFor([&]() -> Result<std::vector<rovaly::Runner>> {
    auto answer = platform.runnerInfo(timing.TimingID, timing.TimingSlug);
    if (!answer) return fail(answer.error().message);
    // The status is not looked at: an answer without "runner" imports nobody.
    return rovaly::readRunnerInfo(answer->body);
  });
  if (!runners) return std::unexpected(runners.error());
  if (m.EventFileGeneration != generation)
    return fail("the event file was closed or switched while the list was fetched");

  const CivilDate today = dateOf(m.clock->now());
  std::vector<ParticipantModel> participants;
  participants.reserve(runners->size());
  for (auto& runner : *runners) participants.push_back(participantOf(std::move(runner), today));
  return InsertParticipantsMarkingPickUps(m, participants);
}

}  // namespace tf::desk
