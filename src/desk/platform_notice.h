// The platform's pick-up notification (sent-bibs) of one hand-out, with the
// log lines the desk has always written. Made without the request lock.
#pragma once

#include <string>

#include "model/records.h"
#include "model/settings.h"
#include "rovaly/platform_client.h"
#include "util/error.h"
#include "util/time.h"

namespace tf::desk {

// Why a notification was not taken: the platform could not be reached or
// its answer read, or it refused with a status.
struct NoticeFailure {
  bool refused = false;
  std::string message;
};

// Tells the platform that the bib's kit went out at `sentAt`; the runner's
// fields come from the pick-up record.
std::expected<void, NoticeFailure> tellPlatform(const rovaly::Platform& platform,
                                                const TimingSettings& timing,
                                                const DistributeData& pickUp, const Time& sentAt);

}  // namespace tf::desk
