// Station synchronisation, run on an extension station against its host:
// the participant list copied from the host, the host's settings and files
// pulled, and every local pick-up record sent to the host for merging.
//
// Every pull fetches and decodes the host's whole answer before it changes
// anything, and replaces in one transaction, so a host that is down, answers
// nonsense or has no event file open leaves this station as it was. Called
// under the request lock; every call to the host (and the echo) is made
// through the gate without it, and nothing is stored into an event file
// other than the one open when the call began.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/desk_peers.h"
#include "desk/lock_gate.h"
#include "desk/station_config.h"
#include "model/model_fwd.h"
#include "model/records.h"
#include "util/error.h"

namespace tf::desk {

// The answer when the event file was closed or switched while the host was
// asked: nothing is written, into either file.
inline constexpr const char* kSwitchedWhileHostAsked =
    "the event file was closed or switched while the host was asked";

// Why a pull failed: the message, the host's status when the host answered
// with one other than 200 (0 for every other failure), and the kind of
// failure (ErrorCode::kNotPaired when the host does not take this station).
struct PullFailure {
  std::string message;
  int hostStatus = 0;
  ErrorCode code = ErrorCode::kOther;
};
using PullResult = std::expected<void, PullFailure>;

// The host this station calls: none on the host station itself (the event
// settings' "127.0.0.1", or an address of this very station) and none when
// the host does not answer the echo (its text in `why`, when there is one).
// Fails when the event settings name no address, or when the event file
// was closed or switched during the echo.
struct HostToCall {
  std::optional<std::string> ip;
  std::string why;
};
Result<HostToCall> hostToCall(Model& m, const StationConfig& station, const LockGate& gate);

// Replaces the local participants by the host's, with the host's ids and
// times. The host's answer is decoded as it arrives, without the request
// lock, into a staging file (bounded by limits::kPulledParticipants); only
// the replacement itself takes the lock.
PullResult pullParticipants(Model& m, const HostLink& host, const std::string& hostIp,
                            const LockGate& gate);

// Fetches the host's settings and files, then replaces the local settings,
// all but the event settings and "Default Contest", by the host's in one
// transaction and adds the host's files, each file whose name this station
// already has skipped. A failed fetch changes nothing.
PullResult pullSettingsAndFiles(Model& m, const HostLink& host, const std::string& hostIp,
                                const LockGate& gate);

// Why a merge of another station's pick-up records was not taken whole:
// refused (the body is no list of pick-up records, or passes a bound of
// limits::kMerge: nothing was stored), or a batch could not be stored (the
// batches stored before it stay, each whole).
struct MergeFailure {
  std::string message;
  bool refused = false;
};

// Takes the pick-up records of another station's merge, `body` being their
// JSON list: the list is read through once without the request lock to
// check it, then again in batches, each batch stored under the lock in one
// transaction (writeDataToDistributeRecords) and the lock let go between
// them, so that other requests go on during a long merge. Called under the
// request lock.
std::expected<void, MergeFailure> takeMergedRecords(Model& m, std::string_view body,
                                                    const LockGate& gate);

// Sends the records as a JSON list to the host's merge. Fails when the host
// could not be reached or did not take them (its status and message).
Result<void> sendDataToAPI(const HostLink& host, const std::string& hostIp,
                           const std::vector<DistributeData>& records);

// Sends every live local pick-up record to the host (console lines as the
// merge goes).
Result<void> mergeIntoHost(Model& m, const HostLink& host, const std::string& hostIp,
                           const LockGate& gate);

}  // namespace tf::desk
