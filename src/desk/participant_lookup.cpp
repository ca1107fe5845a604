#include "desk/participant_lookup.h"

#include "desk/host_station.h"
#include "desk/station_sync.h"
#include "model/model.h"
#include "model/participant.h"

namespace tf::desk {

std::string_view sourceName(ParticipantLookup::Source source) {
  switch (source) {
    case ParticipantLookup::kHost:
      return "host";
    case ParticipantLookup::kLocal:
      return "local";
    case ParticipantLookup::kLocalFallback:
      break;
  }
  return "localFallback";
}

Result<ParticipantLookup> lookUpParticipants(Model& m, const StationConfig& station,
                                             const HostLink& host, const std::string& ip,
                                             const std::string& field, const std::string& value,
                                             const LockGate& gate) {
  ParticipantLookup lookup;
  if (!namesThisStation(station, ip)) {
    const uint64_t generation = m.EventFileGeneration;
    auto asked = gate.waitFor([&]() -> Result<http::OutboundAnswer> {
      if (!host.reachable(ip))
        return fail("the host station " + ip + " does not answer on this network");
      return host.get(ip,
                      "/api/distribute/extensionQuery?Field=" + http::percentEncode(field) +
                          "&Value=" + http::percentEncode(value),
                      kHostListBytes);
    });
    // The host's list, or the local one, is of the event the desk asked in.
    if (m.EventFileGeneration != generation) return fail(kSwitchedWhileHostAsked);
    if (asked && asked->status == 200) {
      lookup.source = ParticipantLookup::kHost;
      lookup.hostBody = std::move(asked->body);
      return lookup;
    }
    lookup.source = ParticipantLookup::kLocalFallback;
    lookup.hostRefused = !asked && asked.error().code == ErrorCode::kNotPaired;
    lookup.hostWhy = asked
                         ? "the host station answered with status " + std::to_string(asked->status)
                         : asked.error().message;
  }
  lookup.participants = TF_TRY(GetParticipant(m, field, value));
  return lookup;
}

}  // namespace tf::desk
