// The participant lookup by field of the desk: an extension station asks its
// host, whose list is the event's; the host station, and an extension whose
// host does not answer in time, answer from their own list, and say which
// it was. The host is asked without the request lock.
#pragma once

#include <string>
#include <vector>

#include "desk/desk_peers.h"
#include "desk/lock_gate.h"
#include "model/model_fwd.h"
#include "model/records.h"
#include "util/error.h"

namespace tf::desk {

struct ParticipantLookup {
  enum Source { kHost, kLocal, kLocalFallback } source = kLocal;
  // kHost: the host's answer body, as it came.
  std::string hostBody;
  // kLocal and kLocalFallback: the participants found here.
  std::vector<ParticipantModel> participants;
  // kLocalFallback: why the host's answer was not used, and whether the host
  // does not take this station (not paired).
  std::string hostWhy;
  bool hostRefused = false;
};

std::string_view sourceName(ParticipantLookup::Source source);

// `hostIp` is the event settings' host address. Fails when the local lookup
// fails, or when the event file was closed or switched while the host was
// asked.
Result<ParticipantLookup> lookUpParticipants(Model& m, const StationConfig& station,
                                             const HostLink& host, const std::string& hostIp,
                                             const std::string& field, const std::string& value,
                                             const LockGate& gate);

}  // namespace tf::desk
