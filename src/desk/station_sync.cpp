#include "desk/station_sync.h"

#include "desk/host_station.h"
#include "model/distribute.h"
#include "model/file_resource.h"
#include "model/participant.h"
#include "model/record_json.h"
#include "model/record_list_json.h"
#include "model/settings.h"
#include "platform/network.h"
#include "util/console.h"

namespace tf::desk {

namespace {

std::unexpected<PullFailure> pullFailed(std::string message, int hostStatus = 0) {
  return std::unexpected(PullFailure{std::move(message), hostStatus});
}

// GETs a list from the host and decodes it from the answer's `listKey`. An
// answer with Result false or without the list is refused: it comes from a
// host without an event file, and would leave this station with nothing.
template <class R>
std::expected<std::vector<R>, PullFailure> fetchList(const StationConfig& station,
                                                     const std::string& hostIp,
                                                     const std::string& path,
                                                     std::string_view listKey) {
  auto answer = hostGet(station, hostIp, path);
  if (!answer) return pullFailed(answer.error().message);
  if (answer->status != 200)
    return pullFailed("API returned a non-OK status: " + std::to_string(answer->status),
                      answer->status);
  auto decoded = decodeRecordList<R>(answer->body, listKey);
  answer->body = {};
  if (!decoded) return pullFailed(decoded.error().message);
  if (decoded->result == false || !decoded->listFound) {
    std::string why = decoded->err.empty() ? "" : ": " + decoded->err;
    return pullFailed("the host station " + hostIp + " sent no \"" + std::string(listKey) +
                      "\" list" + why);
  }
  return std::move(decoded->records);
}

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

PullResult pullParticipants(Model& m, const StationConfig& station, const std::string& hostIp,
                            const LockGate& gate) {
  const uint64_t generation = m.EventFileGeneration;
  auto participants = gate.waitFor([&] {
    return fetchList<ParticipantModel>(station, hostIp, "/api/participant/getAll", "Participants");
  });
  if (!participants) return std::unexpected(participants.error());
  if (m.EventFileGeneration != generation) return pullFailed(kSwitchedWhileHostAsked);
  if (auto replaced = ReplaceAllParticipants(m, *participants); !replaced)
    return pullFailed(replaced.error().message);
  return {};
}

PullResult pullSettingsAndFiles(Model& m, const StationConfig& station, const std::string& hostIp,
                                const LockGate& gate) {
  const uint64_t generation = m.EventFileGeneration;
  std::expected<std::vector<Setting>, PullFailure> settings;
  std::expected<std::vector<FileResources>, PullFailure> files;
  gate.outside([&] {
    settings = fetchList<Setting>(station, hostIp, "/api/settings/all", "Setting");
    if (settings)
      files = fetchList<FileResources>(station, hostIp, "/api/fileResource/all", "FileResource");
  });
  if (!settings) return std::unexpected(settings.error());
  if (!files) return std::unexpected(files.error());
  if (m.EventFileGeneration != generation) return pullFailed(kSwitchedWhileHostAsked);
  if (auto replaced = ReplaceSharedSettings(m, std::move(*settings)); !replaced)
    return pullFailed(replaced.error().message);
  if (auto inserted = insertPulledFileResources(m, std::move(*files)); !inserted)
    return pullFailed(inserted.error().message);
  return {};
}

Result<void> sendDataToAPI(const StationConfig& station, const std::string& hostIp,
                           const std::vector<DistributeData>& records) {
  return hostTookMerge(hostIp, hostPostJson(station, hostIp, "/api/distribute/merge",
                                            recordListJson(records, false)));
}

Result<void> mergeIntoHost(Model& m, const StationConfig& station, const std::string& hostIp,
                           const LockGate& gate) {
  // Unreadable records count as none: the host then has nothing to take.
  if (!GetAllDistributeData(m, -1)) m.DistributeRecords.clear();
  std::vector<DistributeData> records = m.DistributeRecords;
  const uint64_t generation = m.EventFileGeneration;
  console::line("这里是要去请求合并数据");
  auto sent = gate.waitFor([&] { return sendDataToAPI(station, hostIp, records); });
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
