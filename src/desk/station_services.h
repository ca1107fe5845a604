// The station's own background work for the pick-up desk, on a thread of its
// own, so that nothing the platform or the host should learn waits for a
// browser page:
// - platform notifications that failed are sent again, oldest first, with a
//   wait that doubles after each failure (notify_retry_ms up to
//   notify_retry_max_ms);
// - on an extension station, the pick-ups its host has not taken are sent to
//   the host's merge every merge_interval_ms, and every host_retry_ms while
//   some wait (at once when a desk reports one, or when a desk reaches the
//   host again after a merge that failed); the host's list of the event's
//   pick-ups is fetched with each merge, for the desk to refuse a
//   second hand-out while the host is away.
// Each round reads what it needs under the request lock, waits on the peer
// without it, and writes the outcome under the lock again, only in the
// event file it read from. Pick-ups a desk is still handing out (printing,
// telling the platform) are left to that desk.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desk/desk_peers.h"
#include "desk/known_claims.h"
#include "desk/pick_ups_in_flight.h"
#include "desk/station_config.h"
#include "model/model_fwd.h"
#include "model/records.h"
#include "rovaly/platform_client.h"
#include "util/time.h"

namespace tf::desk {

class StationServices {
 public:
  // `requestLock` is the station's MU; everything given outlives this.
  StationServices(std::mutex& requestLock, Model& m, const StationConfig& station,
                  const rovaly::Platform& platform, const HostLink& host, KnownClaims& known,
                  const PickUpsInFlight& inFlight);
  // Stops the thread; a round under way ends first (within the calls' time
  // limits).
  ~StationServices();
  StationServices(const StationServices&) = delete;
  StationServices& operator=(const StationServices&) = delete;

  void start();
  // A desk could not pass a pick-up to the host: try soon.
  void hostBehind();
  // A desk's call reached the host: if the last merge left pick-ups behind,
  // merge now rather than at the next retry.
  void hostAnswered();
  // The last merge into the host: "YYYY-MM-DD hh:mm:ss ok" or the time and
  // why it failed; empty before the first.
  std::string lastMerge() const;
  // How many runners the host's last list named as picked up (0 on the
  // host station, and before the first list).
  size_t knownPickUps() const { return known_.size(); }

  // One round of each kind, in the caller's thread (the thread runs them in
  // turn; tests call them directly); false when the round is to be tried
  // again soon (the peer could not be reached; for the merge also: no event
  // file open yet, or the host's list of pick-ups not fetched). Pick-ups a
  // desk is still handing out are left to it.
  bool sendNotices();
  bool mergeIntoHost();

 private:
  using Clock = std::chrono::steady_clock;
  void run();
  // Drops the pick-ups a desk is still handing out.
  void leaveToDesks(std::vector<DistributeData>& pickUps) const;
  void noteMerge(const std::string& text);

  std::mutex& requestLock_;
  Model& m_;
  const StationConfig& station_;
  const rovaly::Platform& platform_;
  const HostLink& host_;
  KnownClaims& known_;
  const PickUpsInFlight& inFlight_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  Clock::time_point nextNotice_;
  Clock::time_point nextMerge_;
  std::chrono::milliseconds noticeWait_;
  std::string lastMerge_;
  bool leftBehind_ = false;  // the last merge could not pass everything on
  uint64_t claimsGeneration_ = 0;
  std::thread thread_;
};

}  // namespace tf::desk
