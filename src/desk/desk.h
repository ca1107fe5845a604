// The pick-up desk of the running station: its real peers (the ticket
// printer program, the host station over the network, the platform), what
// it knows of the host's pick-ups, and the station's background services.
// Made once at start; lives as long as the station serves.
#pragma once

#include <mutex>

#include "desk/desk_peers.h"
#include "desk/host_station.h"
#include "desk/known_claims.h"
#include "desk/pick_up.h"
#include "desk/station_services.h"

namespace tf::desk {

class Desk {
 public:
  // `platform` serves the requests' calls, `retryPlatform` the services'
  // (each client serialises its calls, so a slow retry never holds up a
  // desk's waiver check).
  Desk(std::mutex& requestLock, Model& m, const StationConfig& station,
       const rovaly::Platform& platform, const rovaly::Platform& retryPlatform);
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  const DeskPeers& peers() const { return peers_; }
  const HostLink& host() const { return host_; }
  StationServices& services() { return services_; }

 private:
  ProgramTicketPrinter printer_;
  StationHostLink host_;
  KnownClaims known_;
  PickUpsInFlight inFlight_;
  DeskPeers peers_;
  StationServices services_;
};

}  // namespace tf::desk
