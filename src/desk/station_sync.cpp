#include "desk/station_sync.h"

#include <thread>

#include "desk/host_station.h"
#include "model/distribute.h"
#include "model/host_copy.h"
#include "model/model.h"
#include "model/peer_limits.h"
#include "model/record_json.h"
#include "model/record_list_json.h"
#include "model/settings.h"
#include "platform/network.h"
#include "util/console.h"
#include "util/text_pipe.h"

namespace tf::desk {

namespace {

std::unexpected<PullFailure> pullFailed(std::string message, int hostStatus = 0) {
  return std::unexpected(PullFailure{std::move(message), hostStatus, ErrorCode::kOther});
}

std::unexpected<PullFailure> pullFailed(const Error& error) {
  return std::unexpected(PullFailure{error.message, 0, error.code});
}

std::unexpected<PullFailure> nonOkStatus(int status) {
  return pullFailed("API returned a non-OK status: " + std::to_string(status), status);
}

// An answer with Result false or without the list is refused: it comes from
// a host without an event file, and would leave this station with nothing.
template <class R>
PullResult listWasSent(const DecodedList<R>& decoded, const std::string& hostIp,
                       std::string_view listKey) {
  if (decoded.result != false && decoded.listFound) return {};
  std::string why = decoded.err.empty() ? "" : ": " + decoded.err;
  return pullFailed("the host station " + hostIp + " sent no \"" + std::string(listKey) +
                    "\" list" + why);
}

// GETs a list from the host and decodes it from the answer's `listKey`,
// within the bounds of `limits`.
template <class R>
std::expected<std::vector<R>, PullFailure> fetchList(
    const HostLink& host, const std::string& hostIp, const std::string& path,
    std::string_view listKey, const ListLimits& limits, size_t maxAnswerBytes) {
  auto answer = host.get(hostIp, path, maxAnswerBytes);
  if (!answer) return pullFailed(answer.error());
  if (answer->status != 200) return nonOkStatus(answer->status);
  auto decoded =
      decodeRecordList<R>(answer->body, ListDecoding<R>{.listKey = listKey, .limits = limits});
  answer->body = {};
  if (!decoded) return pullFailed(decoded.error().message);
  TF_TRY(listWasSent(*decoded, hostIp, listKey));
  return std::move(decoded->records);
}

// The host's participant list, decoded on a thread of its own as the answer
// arrives and written to a staging file batch by batch: memory holds a
// stretch of the answer and one batch, never the list.
std::expected<StagedParticipants, PullFailure> receiveParticipants(const HostLink& host,
                                                                   const std::string& hostIp,
                                                                   const Clock& clock) {
  auto staged = StagedParticipants::create(".");
  if (!staged) return pullFailed("cannot make a staging file: " + staged.error().message);
  constexpr std::string_view kListKey = "Participants";
  TextPipe pipe;
  Result<DecodedList<ParticipantModel>> decoded = fail("no answer");
  bool decoderStopped = false;
  {
    std::jthread decoder([&] {
      ListDecoding<ParticipantModel> how{
          .listKey = kListKey,
          .limits = limits::kPulledParticipants,
          .onBatch =
              [&](std::vector<ParticipantModel>& batch) { return staged->add(batch, clock.now()); },
          .batchSize = 500};
      decoded = decodeRecordList<ParticipantModel>(pipe.stream(), how);
      pipe.stop();
    });
    // The text ends for the decoder however the call ends.
    struct Close {
      TextPipe& pipe;
      ~Close() { pipe.close(); }
    } close{pipe};
    auto answer = host.getStreamed(hostIp, "/api/participant/getAll", kHostTableBytes,
                                   [&](int status, std::string_view piece) {
                                     // Only a list is decoded; another status is the failure.
                                     if (status != 200) return true;
                                     return !(decoderStopped = !pipe.write(piece));
                                   });
    if (!answer && !decoderStopped) return pullFailed(answer.error());
    if (answer && answer->status != 200) return nonOkStatus(answer->status);
  }
  if (!decoded) return pullFailed(decoded.error().message);
  TF_TRY(listWasSent(*decoded, hostIp, kListKey));
  return std::move(*staged);
}

// The pick-up records of a merge stored under the lock at a time: each
// batch holds it for a few milliseconds.
constexpr size_t kMergeBatch = 1000;

}  // namespace

Result<HostToCall> hostToCall(Model& m, const StationConfig& station, const LockGate& gate) {
  auto ip = TF_TRY(GetIPFromSettings(m));
  if (namesThisStation(station, ip)) return HostToCall{};
  const uint64_t generation = m.EventFileGeneration;
  auto connected = gate.waitFor([&] { return platform::IsWLANConnected(ip); });
  if (m.EventFileGeneration != generation) return fail(kSwitchedWhileHostAsked);
  if (!connected) return HostToCall{std::nullopt, connected.error().message};
  if (!*connected) return HostToCall{};
  return HostToCall{ip, {}};
}

PullResult pullParticipants(Model& m, const HostLink& host, const std::string& hostIp,
                            const LockGate& gate) {
  const uint64_t generation = m.EventFileGeneration;
  const std::shared_ptr<const Clock> clock = m.clock;
  auto staged = gate.waitFor([&] { return receiveParticipants(host, hostIp, *clock); });
  if (!staged) return std::unexpected(staged.error());
  if (m.EventFileGeneration != generation) return pullFailed(kSwitchedWhileHostAsked);
  if (auto replaced = ReplaceAllParticipants(m, *staged); !replaced)
    return pullFailed(replaced.error().message);
  return {};
}

PullResult pullSettingsAndFiles(Model& m, const HostLink& host, const std::string& hostIp,
                                const LockGate& gate) {
  const uint64_t generation = m.EventFileGeneration;
  std::expected<std::vector<Setting>, PullFailure> settings;
  std::expected<std::vector<FileResources>, PullFailure> files;
  gate.outside([&] {
    settings = fetchList<Setting>(host, hostIp, "/api/settings/all", "Setting",
                                  limits::kPulledSettings, kHostListBytes);
    if (settings)
      files = fetchList<FileResources>(host, hostIp, "/api/fileResource/all", "FileResource",
                                       limits::kPulledFiles, kHostTableBytes);
  });
  if (!settings) return std::unexpected(settings.error());
  if (!files) return std::unexpected(files.error());
  if (m.EventFileGeneration != generation) return pullFailed(kSwitchedWhileHostAsked);
  if (auto stored = StorePulledSettingsAndFiles(m, std::move(*settings), std::move(*files));
      !stored)
    return pullFailed(stored.error().message);
  return {};
}

std::expected<void, MergeFailure> takeMergedRecords(Model& m, std::string_view body,
                                                    const LockGate& gate) {
  const uint64_t generation = m.EventFileGeneration;
  std::expected<void, MergeFailure> outcome;
  gate.outside([&] {
    // The whole list is checked first, so that one that is no list of
    // pick-up records, or passes a bound, stores nothing.
    auto checked = decodeRecordList<DistributeData>(
        body, ListDecoding<DistributeData>{
                  .limits = limits::kMerge,
                  .onBatch = [](std::vector<DistributeData>&) { return Result<void>{}; }});
    if (!checked) {
      outcome = std::unexpected(MergeFailure{checked.error().message, true});
      return;
    }
    auto stored = decodeRecordList<DistributeData>(
        body, ListDecoding<DistributeData>{
                  .limits = limits::kMerge,
                  .onBatch =
                      [&](std::vector<DistributeData>& batch) {
                        Result<void> written;
                        gate.inside([&] {
                          written =
                              m.EventFileGeneration == generation
                                  ? writeDataToDistributeRecords(m, batch)
                                  : fail("the event file was closed or switched during the merge");
                        });
                        return written;
                      },
                  .batchSize = kMergeBatch});
    if (!stored) outcome = std::unexpected(MergeFailure{stored.error().message, false});
  });
  return outcome;
}

Result<void> sendDataToAPI(const HostLink& host, const std::string& hostIp,
                           const std::vector<DistributeData>& records) {
  return hostTookMerge(hostIp, host.postJson(hostIp, "/api/distribute/merge",
                                             recordListJson(records, false), kHostReplyBytes));
}

Result<void> mergeIntoHost(Model& m, const HostLink& host, const std::string& hostIp,
                           const LockGate& gate) {
  // Unreadable records count as none: the host then has nothing to take.
  if (!GetAllDistributeData(m, -1)) m.DistributeRecords.clear();
  std::vector<DistributeData> records = m.DistributeRecords;
  const uint64_t generation = m.EventFileGeneration;
  console::line("这里是要去请求合并数据");
  auto sent = gate.waitFor([&] { return sendDataToAPI(host, hostIp, records); });
  if (sent && m.EventFileGeneration == generation) {
    // The host has every pick-up of this station now.
    std::vector<std::string> uuids;
    for (const auto& record : records)
      if (record.HostPending == "1") uuids.push_back(record.UUID);
    if (auto cleared = ClearHostPending(m, uuids); !cleared)
      console::line("the host took the pick-ups, but their marks could not be cleared: " +
                    cleared.error().message);
  }
  if (!sent) console::line("发送数据到API失败:" + sent.error().message);
  return sent;
}

}  // namespace tf::desk
