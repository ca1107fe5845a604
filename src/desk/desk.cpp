#include "desk/desk.h"

#include "model/model.h"

namespace tf::desk {

Desk::Desk(std::mutex& requestLock, Model& m, const StationConfig& station,
           const rovaly::Platform& platform, const rovaly::Platform& retryPlatform)
    : printer_(station),
      host_(station, m.Pairing),
      peers_{station,
             printer_,
             platform,
             host_,
             known_,
             inFlight_,
             [this] { services_.hostBehind(); },
             [this] { services_.hostAnswered(); }},
      services_(requestLock, m, station, retryPlatform, host_, known_, inFlight_) {}

}  // namespace tf::desk
