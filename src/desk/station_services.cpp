#include "desk/station_services.h"

#include <algorithm>

#include "desk/host_station.h"
#include "desk/platform_notice.h"
#include "model/distribute.h"
#include "model/model.h"
#include "model/record_json.h"
#include "model/settings.h"
#include "util/console.h"

namespace tf::desk {

namespace {
// Notifications sent in one round; a longer queue goes on in the next.
constexpr int64_t kNoticesPerRound = 50;
}  // namespace

void StationServices::leaveToDesks(std::vector<DistributeData>& pickUps) const {
  std::erase_if(pickUps, [&](const DistributeData& p) { return inFlight_.contains(p.UUID); });
}

StationServices::StationServices(std::mutex& requestLock, Model& m, const StationConfig& station,
                                 const rovaly::Platform& platform, const HostLink& host,
                                 KnownClaims& known, const PickUpsInFlight& inFlight)
    : requestLock_(requestLock),
      m_(m),
      station_(station),
      platform_(platform),
      host_(host),
      known_(known),
      inFlight_(inFlight),
      nextNotice_(Clock::now()),
      nextMerge_(Clock::now()),
      noticeWait_(station.notifyRetry) {}

StationServices::~StationServices() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StationServices::start() {
  thread_ = std::thread([this] { run(); });
}

void StationServices::hostBehind() {
  {
    std::lock_guard lock(mutex_);
    nextMerge_ = Clock::now();
  }
  wake_.notify_all();
}

void StationServices::hostAnswered() {
  {
    std::lock_guard lock(mutex_);
    if (!leftBehind_) return;
    leftBehind_ = false;
    nextMerge_ = Clock::now();
  }
  wake_.notify_all();
}

std::string StationServices::lastMerge() const {
  std::lock_guard lock(mutex_);
  return lastMerge_;
}

void StationServices::noteMerge(const std::string& text) {
  std::string stamped;
  {
    std::lock_guard lock(requestLock_);
    stamped = formatPlain(m_.clock->now()) + " " + text;
  }
  std::lock_guard lock(mutex_);
  lastMerge_ = std::move(stamped);
}

void StationServices::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_until(lock, std::min(nextNotice_, nextMerge_), [&] {
      return stopping_ || Clock::now() >= std::min(nextNotice_, nextMerge_);
    });
    if (stopping_) break;
    const auto now = Clock::now();
    if (now >= nextNotice_) {
      lock.unlock();
      const bool sent = sendNotices();
      lock.lock();
      noticeWait_ =
          sent ? station_.notifyRetry : std::min(noticeWait_ * 2, station_.notifyRetryMax);
      nextNotice_ = Clock::now() + noticeWait_;
    }
    if (now >= nextMerge_) {
      nextMerge_ = Clock::now() + station_.mergeInterval;
      lock.unlock();
      const bool allTaken = mergeIntoHost();
      lock.lock();
      leftBehind_ = !allTaken;
      if (!allTaken) nextMerge_ = std::min(nextMerge_, Clock::now() + station_.hostRetry);
    }
  }
}

bool StationServices::sendNotices() {
  std::vector<DistributeData> due;
  TimingSettings timing;
  uint64_t generation = 0;
  std::shared_ptr<const tf::Clock> clock;
  {
    std::lock_guard lock(requestLock_);
    if (!m_.DB || m_.DbPath.empty()) return true;
    generation = m_.EventFileGeneration;
    clock = m_.clock;
    auto pending = PendingPlatformNotices(m_, kNoticesPerRound);
    if (!pending) return true;
    leaveToDesks(*pending);
    if (pending->empty()) return true;
    auto read = GetTimingFromSettings(m_);
    if (!read) return false;  // kept until the event names its platform race again
    timing = std::move(*read);
    due = std::move(*pending);
  }
  for (const auto& pickUp : due) {
    if (!tellPlatform(platform_, timing, pickUp, clock->now())) return false;
    std::lock_guard lock(requestLock_);
    if (m_.EventFileGeneration != generation) return true;
    if (auto cleared = ClearPlatformPending(m_, pickUp.UUID); !cleared) {
      console::line("the platform took the pick-up of " + pickUp.Bib +
                    ", but the mark could not be cleared: " + cleared.error().message);
      return false;
    }
  }
  return true;
}

bool StationServices::mergeIntoHost() {
  std::string hostIp;
  std::vector<DistributeData> pending;
  uint64_t generation = 0;
  {
    std::lock_guard lock(requestLock_);
    // Soon again: an event file opened meanwhile gets the host's list early.
    if (!m_.DB || m_.DbPath.empty()) return false;
    generation = m_.EventFileGeneration;
    auto ip = GetIPFromSettings(m_);
    if (!ip || namesThisStation(station_, *ip)) {
      known_.clear();
      return true;
    }
    hostIp = std::move(*ip);
    auto behind = PendingForHost(m_);
    if (!behind) return false;
    pending = std::move(*behind);
    leaveToDesks(pending);
  }
  if (claimsGeneration_ != generation) known_.clear();
  claimsGeneration_ = generation;
  if (!host_.reachable(hostIp)) {
    noteMerge("the host station " + hostIp + " does not answer on this network");
    return pending.empty();
  }
  if (!pending.empty()) {
    auto taken =
        hostTookMerge(hostIp, host_.postJson(hostIp, "/api/distribute/merge",
                                             recordListJson(pending, false), kHostReplyBytes));
    if (!taken) {
      noteMerge(taken.error().message);
      return false;
    }
    std::vector<std::string> uuids;
    uuids.reserve(pending.size());
    for (const auto& record : pending) uuids.push_back(record.UUID);
    std::lock_guard lock(requestLock_);
    if (m_.EventFileGeneration != generation) return true;
    if (auto cleared = ClearHostPending(m_, uuids); !cleared) {
      console::line("the host took the pick-ups, but their marks could not be cleared: " +
                    cleared.error().message);
      return false;
    }
  }
  auto claims = host_.get(hostIp, "/api/distribute/claims", kHostListBytes);
  // A host that does not take this station says so even when nothing
  // waits for it.
  if (!claims && claims.error().code == ErrorCode::kNotPaired) {
    noteMerge(claims.error().message);
    return true;
  }
  noteMerge(pending.empty() ? "ok" : "ok, " + std::to_string(pending.size()) + " sent");
  // A host of an older version has no list to give: nothing to try again.
  if (claims && claims->status == 200) (void)known_.replaceFromAnswer(claims->body);
  return claims.has_value();
}

}  // namespace tf::desk
