#include "desk/pick_up.h"

#include <optional>

#include "desk/host_station.h"
#include "desk/platform_notice.h"
#include "desk/waiver_check.h"
#include "model/distribute.h"
#include "model/model.h"
#include "model/participant.h"
#include "model/settings.h"
#include "util/codec.h"
#include "util/console.h"

namespace tf::desk {

namespace {

constexpr const char* kNoEventFile = "database not connected, open or create event file first";
constexpr const char* kEventFileSwitched =
    "the event file was closed or switched while the desk waited; nothing was recorded";

struct CodeOf {
  PickUpResult result;
  std::string_view code;
};
constexpr CodeOf kCodes[] = {
    {PickUpResult::kPrinted, "printed"},
    {PickUpResult::kPrintedHostNotTold, "printedHostNotTold"},
    {PickUpResult::kPrintedPlatformNotTold, "printedPlatformNotTold"},
    {PickUpResult::kAlreadyPickedUp, "alreadyPickedUp"},
    {PickUpResult::kWaiverUnsigned, "waiverUnsigned"},
    {PickUpResult::kRunnerNotFound, "runnerNotFound"},
    {PickUpResult::kPrinterFailed, "printerFailed"},
    {PickUpResult::kNoEventFile, "noEventFile"},
    {PickUpResult::kNoTimingEvent, "noTimingEvent"},
    {PickUpResult::kPlatformUnreachable, "platformUnreachable"},
    {PickUpResult::kPlatformRefused, "platformRefused"},
    {PickUpResult::kNotRecorded, "notRecorded"},
    {PickUpResult::kHostUnknown, "hostUnknown"},
    {PickUpResult::kNotPaired, "notPaired"},
};

constexpr bool everyResultHasItsCode() {
  for (size_t i = 0; i < std::size(kCodes); ++i)
    if (static_cast<size_t>(kCodes[i].result) != i) return false;
  return std::size(kCodes) == static_cast<size_t>(PickUpResult::kNotPaired) + 1;
}
static_assert(everyResultHasItsCode());

PickUpOutcome alreadyOut(const std::string& bib, PickedUp before) {
  std::string where = before.Station.empty() ? "" : " at " + before.Station;
  std::string when = before.PrintTime.empty() ? "" : " on " + before.PrintTime;
  return {PickUpResult::kAlreadyPickedUp,
          "the kit of " + bib + " was already picked up" + where + when, std::move(before)};
}

// What the first phase read under the lock, for the phases after it.
struct Plan {
  uint64_t generation = 0;
  ParticipantModel runner;
  SignedSettings flags;
  TimingSettings timing;
  std::optional<WaiverSubject> waiver;
  std::optional<std::string> hostIp;  // none on the host station itself
};

}  // namespace

std::string_view outcomeCode(PickUpResult result) {
  return kCodes[static_cast<size_t>(result)].code;
}

bool printedKit(PickUpResult result) {
  return result == PickUpResult::kPrinted || result == PickUpResult::kPrintedHostNotTold ||
         result == PickUpResult::kPrintedPlatformNotTold;
}

PickUpOutcome PickUp::print(const std::string& bib, bool again, const LockGate& gate) const {
  // Under the lock: what the hand-out needs, read once.
  if (!m_.DB) return {PickUpResult::kNoEventFile, kNoEventFile};
  Plan plan;
  plan.generation = m_.EventFileGeneration;
  if (auto found = GetParticipant(m_, "Bib", bib); !found)
    logline::line("获取这个人的名单有误 " + found.error().message);
  else if (!found->empty())
    plan.runner = std::move(found->front());
  // Unreadable flags all count as off.
  plan.flags = GetSignedFromSettings(m_).value_or(SignedSettings{});
  auto timing = GetTimingFromSettings(m_);
  if (!timing) return {PickUpResult::kNoTimingEvent, "Rovaly计时赛事ID未设置"};
  plan.timing = std::move(*timing);
  if (plan.runner.Bib.empty())
    return {PickUpResult::kRunnerNotFound,
            std::string(kRecordNotFound) + ": no participant has the bib \"" + bib + "\""};
  auto ip = GetIPFromSettings(m_);
  if (!ip) return {PickUpResult::kHostUnknown, ip.error().message};
  if (!namesThisStation(peers_.station, *ip)) plan.hostIp = std::move(*ip);
  if (!again) {
    auto before = FindPickUp(m_, bib);
    if (!before) return {PickUpResult::kNotRecorded, before.error().message};
    if (*before) return alreadyOut(bib, std::move(**before));
  }
  if (plan.flags.Signed) plan.waiver = readWaiverSubject(m_, plan.runner, plan.flags.TeamSend);

  // Without the lock: the waiver, then the host's claim on the kit.
  if (plan.waiver) {
    auto stop =
        gate.waitFor([&] { return checkWaiver(peers_.platform, plan.timing, *plan.waiver); });
    if (stop) return *stop;
    if (m_.EventFileGeneration != plan.generation)
      return {PickUpResult::kNoEventFile, kEventFileSwitched};
  }
  const std::string uuid = newUuid();
  PickUpMarks marks{peers_.station.stationName, again, plan.flags.Sendbib, false};
  bool hostTold = !plan.hostIp;
  std::string hostWhy;
  if (plan.hostIp) {
    HostClaim claim = gate.waitFor([&] {
      if (!peers_.host.reachable(*plan.hostIp))
        return HostClaim{HostClaim::kNotTold,
                         {},
                         "the host station " + *plan.hostIp + " does not answer on this network"};
      return peers_.host.claim(*plan.hostIp, bib, uuid, marks);
    });
    if (claim.kind != HostClaim::kNotTold && peers_.hostAnswered) peers_.hostAnswered();
    if (claim.kind == HostClaim::kAlreadyPickedUp) return alreadyOut(bib, std::move(claim.before));
    // A station the host refuses hands nothing out: it could not learn of
    // the other desks' hand-outs until it is paired again.
    if (claim.kind == HostClaim::kNotPaired) return {PickUpResult::kNotPaired, claim.why};
    hostTold = claim.kind == HostClaim::kTaken;
    hostWhy = std::move(claim.why);
    if (!hostTold && !again)
      if (auto known = peers_.known.find(bib)) return alreadyOut(bib, std::move(*known));
  }
  marks.HostPending = !hostTold;
  // Takes back the host's record of a pick-up that did not happen here.
  auto releaseOnHost = [&] {
    if (plan.hostIp && hostTold)
      gate.outside([&] {
        if (auto released = peers_.host.release(*plan.hostIp, uuid); !released)
          console::line("the host station kept a pick-up of " + bib +
                        " that did not happen: " + released.error().message);
      });
  };

  // Under the lock, in the event file planned in: the record, unless another
  // desk of this station was first. Until the desk is done with it, the
  // station's services leave it alone.
  PickUpsInFlight::Hold working(peers_.inFlight, uuid);
  if (m_.EventFileGeneration != plan.generation || !m_.DB) {
    releaseOnHost();
    return {PickUpResult::kNoEventFile, kEventFileSwitched};
  }
  auto claimed = ClaimPickUp(m_, bib, uuid, marks);
  if (!claimed || *claimed) {
    releaseOnHost();
    if (!claimed) return {PickUpResult::kNotRecorded, claimed.error().message};
    return alreadyOut(bib, std::move(**claimed));
  }

  // Without the lock: the ticket.
  auto printed = gate.waitFor([&] { return peers_.printer.print(bib); });
  const bool sameFile = m_.EventFileGeneration == plan.generation;
  m_.LastTicket = {bib, printed.has_value(), printed ? std::string() : printed.error().message};
  if (!printed) {
    logline::line("执行打印命令时出错:" + printed.error().message);
    if (sameFile)
      if (auto released = ReleasePickUp(m_, uuid); !released)
        console::line("the pick-up of " + bib +
                      " whose ticket failed stays recorded: " + released.error().message);
    releaseOnHost();
    std::string why = "the ticket printer failed: " + printed.error().message;
    // The file it is recorded in was closed meanwhile: it cannot be taken
    // back there.
    if (!sameFile)
      why += "; the pick-up stays recorded in the event file that was open when the scan began";
    return {PickUpResult::kPrinterFailed, std::move(why)};
  }

  // Without the lock: the platform. A notice not taken stays marked in the
  // record and is sent again by the station's services.
  bool platformTold = true;
  std::string platformWhy;
  if (plan.flags.Sendbib) {
    DistributeData notice;
    notice.Bib = bib;
    notice.Gender = plan.runner.Gender;
    notice.IdCode = plan.runner.IdCode;
    notice.Contest = plan.runner.Contest;
    notice.Name = plan.runner.Name;
    const Time sentAt = m_.clock->now();
    auto told =
        gate.waitFor([&] { return tellPlatform(peers_.platform, plan.timing, notice, sentAt); });
    platformTold = told.has_value();
    if (!told) platformWhy = told.error().message;
    if (platformTold && m_.EventFileGeneration == plan.generation)
      if (auto cleared = ClearPlatformPending(m_, uuid); !cleared)
        console::line("the platform took the pick-up of " + bib +
                      ", but the mark could not be cleared: " + cleared.error().message);
  }

  if (!hostTold) {
    if (peers_.hostBehind) peers_.hostBehind();
    return {PickUpResult::kPrintedHostNotTold,
            "printed; the host station was not told yet (" + hostWhy + ")"};
  }
  if (!platformTold)
    return {PickUpResult::kPrintedPlatformNotTold,
            "printed; the platform was not told yet (" + platformWhy + ")"};
  return {};
}

}  // namespace tf::desk
