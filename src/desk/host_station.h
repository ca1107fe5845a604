// Calls from an extension station to its host station's own API, with the
// station's time limits, so a silent host cannot hold up a desk for long.
//
// A paired station (its event file holds the key it took from the host's
// pairing code) calls the host's TLS port named by the code, with the
// event's key; the connection is kept for the next call. A station not
// paired calls the host's API port in plain HTTP, as stations did before
// pairing, and a host that requires pairing refuses it. There is no falling
// back from the one to the other. A refused handshake or a 401 of the host
// fails with ErrorCode::kNotPaired.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "desk/desk_peers.h"
#include "desk/station_config.h"
#include "http/outbound.h"
#include "model/pairing.h"

namespace tf::desk {

// The time limits of every call to the host: the station's per-wait limits
// and its deadline for the whole call.
http::OutboundOptions hostCallOptions(const StationConfig& station);

// The longest answers the host may give, by what is asked: a short reply (a
// claim, a release, a merge's outcome), a list of some records (a lookup,
// the claims, the settings), a whole table (the participants, the file
// resources). Longer ones fail as soon as they say so or grow so.
inline constexpr size_t kHostReplyBytes = 64u << 10;
inline constexpr size_t kHostListBytes = 32u << 20;
inline constexpr size_t kHostTableBytes = 256u << 20;

// The texts of the failures an operator is shown for a station the host
// does not take.
std::string notPairedMessage(const std::string& hostIp, std::string_view why);

// The host station's API over the network, with the station's time limits,
// paired or not as the open event file says (above). Safe to use from
// several threads at once (each call takes a connection of its own); every
// call may wait within the station's time limits, so callers make it
// without the request lock.
class StationHostLink : public HostLink {
 public:
  // Both outlive this.
  StationHostLink(const StationConfig& station, const PairingHolder& pairing);
  ~StationHostLink() override;
  StationHostLink(const StationHostLink&) = delete;
  StationHostLink& operator=(const StationHostLink&) = delete;

  bool reachable(const std::string& hostIp) const override;
  HostClaim claim(const std::string& hostIp, std::string_view bib, std::string_view uuid,
                  const PickUpMarks& marks) const override;
  Result<void> release(const std::string& hostIp, std::string_view uuid) const override;
  Result<http::OutboundAnswer> get(const std::string& hostIp, const std::string& pathAndQuery,
                                   size_t maxAnswerBytes) const override {
    return send(hostIp, {"GET", pathAndQuery, {}, {}, nullptr}, maxAnswerBytes);
  }
  Result<http::OutboundAnswer> postJson(const std::string& hostIp, const std::string& path,
                                        const std::string& body,
                                        size_t maxAnswerBytes) const override {
    return send(hostIp, {"POST", path, body, "application/json", nullptr}, maxAnswerBytes);
  }
  Result<http::OutboundAnswer> getStreamed(
      const std::string& hostIp, const std::string& pathAndQuery, size_t maxAnswerBytes,
      const std::function<bool(int, std::string_view)>& onBody) const override {
    return send(hostIp, {"GET", pathAndQuery, {}, {}, onBody}, maxAnswerBytes);
  }

 private:
  struct Kept;
  // The answer may be at most `maxAnswerBytes` long; any status but 401 is
  // an answer; no answer fails with a message naming the address. A request
  // with onBody gets the body piece by piece.
  Result<http::OutboundAnswer> send(const std::string& hostIp, const http::OutboundRequest& request,
                                    size_t maxAnswerBytes) const;
  std::unique_ptr<http::OutboundClient> take(const std::string& baseUrl,
                                             const http::OutboundOptions& options) const;
  void giveBack(std::unique_ptr<http::OutboundClient> client) const;

  const StationConfig& station_;
  const PairingHolder& pairing_;
  mutable std::mutex mutex_;
  mutable std::vector<Kept> kept_;
};

// Whether the host's answer to a merge says it took the records: status
// 200 and {"Result": true}. A host without its event file open answers 200
// with Result false, and has taken nothing.
Result<void> hostTookMerge(const std::string& hostIp, const Result<http::OutboundAnswer>& answer);

// Whether `hostIp` names this very station: "127.0.0.1", the event
// settings' mark of the host station itself; or, when the host API port is
// the port this station serves, another address of this PC (a loopback
// address, "localhost", "0.0.0.0" or an address of one of its interfaces).
// A call there would wait for the request lock its caller holds, so the
// station counts as the host instead.
bool namesThisStation(const StationConfig& station, const std::string& hostIp);

}  // namespace tf::desk
