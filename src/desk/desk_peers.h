// The pick-up desk's peers behind small interfaces: the ticket printer, the
// host station (the platform's is rovaly::Platform). The station uses the
// real ones (the host's is StationHostLink, host_station.h); unit tests of
// the desk's workflows put stand-ins in their place.
// Each call may wait (within the station's time limits) and is made with
// the request lock let go; implementations are safe to call from several
// threads at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "desk/station_config.h"
#include "http/outbound.h"
#include "model/distribute.h"
#include "util/error.h"

namespace tf::desk {

class TicketPrinter {
 public:
  virtual ~TicketPrinter() = default;
  // Prints the ticket of the bib (upper-cased already).
  virtual Result<void> print(std::string_view bib) const = 0;
};

// The configured ticket printer program on dist/img/BIB.jpg.
class ProgramTicketPrinter : public TicketPrinter {
 public:
  explicit ProgramTicketPrinter(const StationConfig& station) : station_(station) {}
  Result<void> print(std::string_view bib) const override;

 private:
  const StationConfig& station_;
};

// How the host took a claim on a runner's kit.
struct HostClaim {
  enum Kind {
    kTaken,            // the host recorded the pick-up
    kAlreadyPickedUp,  // the host knows of an earlier hand-out: `before`
    kNotTold,          // no answer, or none that says either: `why`
    kNotPaired,        // the host does not take this station: `why`
  } kind = kNotTold;
  PickedUp before;
  std::string why;
};

class HostLink {
 public:
  virtual ~HostLink() = default;
  // Whether the host answers the echo (is on this station's network).
  virtual bool reachable(const std::string& hostIp) const = 0;
  // Asks the host to record the pick-up unless the runner's kit is out.
  virtual HostClaim claim(const std::string& hostIp, std::string_view bib, std::string_view uuid,
                          const PickUpMarks& marks) const = 0;
  // Takes back a claim whose ticket never came out.
  virtual Result<void> release(const std::string& hostIp, std::string_view uuid) const = 0;
  // A GET or a JSON POST on the host's API, whose answer may be at most
  // `maxAnswerBytes` long (see host_station.h); any status but 401 is an
  // answer, and a host that does not take this station fails with
  // ErrorCode::kNotPaired.
  virtual Result<http::OutboundAnswer> get(const std::string& hostIp,
                                           const std::string& pathAndQuery,
                                           size_t maxAnswerBytes) const = 0;
  virtual Result<http::OutboundAnswer> postJson(const std::string& hostIp, const std::string& path,
                                                const std::string& body,
                                                size_t maxAnswerBytes) const = 0;
  // A GET whose answer's body goes to `onBody` piece by piece as it arrives,
  // with the answer's status (false stops the call); the answer then holds
  // no body. By default the whole body in one piece once it came.
  virtual Result<http::OutboundAnswer> getStreamed(
      const std::string& hostIp, const std::string& pathAndQuery, size_t maxAnswerBytes,
      const std::function<bool(int, std::string_view)>& onBody) const;
};

}  // namespace tf::desk
