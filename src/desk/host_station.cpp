#include "desk/host_station.h"

#include <nlohmann/json.hpp>

#include "platform/network.h"

namespace tf::desk {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A kept connection is used again only this soon after its last call: the
// host closes idle connections after a few seconds, and one it is closing
// just then would fail the call.
constexpr auto kReuseWithin = std::chrono::milliseconds(2500);
// Kept connections of one host, at most.
constexpr size_t kMostKept = 4;

}  // namespace

struct StationHostLink::Kept {
  std::unique_ptr<http::OutboundClient> client;
  SteadyClock::time_point lastUse;
};

http::OutboundOptions hostCallOptions(const StationConfig& station) {
  http::OutboundOptions options;
  options.connectTimeout = station.connectTimeout;
  options.requestTimeout = station.requestTimeout;
  options.totalTimeout = station.callTimeout;
  return options;
}

std::string notPairedMessage(const std::string& hostIp, std::string_view why) {
  return "this station is not paired with the host station " + hostIp +
         ": pair it with the pairing code of the host's Stations screen (" + std::string(why) + ")";
}

StationHostLink::StationHostLink(const StationConfig& station, const PairingHolder& pairing)
    : station_(station), pairing_(pairing) {}

StationHostLink::~StationHostLink() = default;

std::unique_ptr<http::OutboundClient> StationHostLink::take(
    const std::string& baseUrl, const http::OutboundOptions& options) const {
  {
    std::lock_guard lock(mutex_);
    const auto now = SteadyClock::now();
    std::erase_if(kept_, [&](const Kept& k) { return now - k.lastUse > kReuseWithin; });
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      const auto& key = it->client->options().presharedKey;
      if (it->client->baseUrl() == baseUrl && key &&
          key->identity == options.presharedKey->identity) {
        auto client = std::move(it->client);
        kept_.erase(std::next(it).base());
        return client;
      }
    }
  }
  return std::make_unique<http::OutboundClient>(baseUrl, options);
}

void StationHostLink::giveBack(std::unique_ptr<http::OutboundClient> client) const {
  std::lock_guard lock(mutex_);
  size_t same = 0;
  for (const auto& k : kept_) same += k.client->baseUrl() == client->baseUrl();
  if (same < kMostKept) kept_.push_back({std::move(client), SteadyClock::now()});
}

Result<http::OutboundAnswer> StationHostLink::send(const std::string& hostIp,
                                                   const http::OutboundRequest& request,
                                                   size_t maxAnswerBytes) const {
  http::OutboundOptions options = hostCallOptions(station_);
  options.maxBodyBytes = maxAnswerBytes;
  auto pairing = pairing_.current();
  std::expected<http::OutboundAnswer, http::OutboundFailure> answer;
  if (pairing && pairing->Taken) {
    options.keepAlive = true;
    options.presharedKey = http::presharedKeyFor(pairing->Key);
    const std::string baseUrl = "https://" + hostIp + ":" + std::to_string(pairing->HostTlsPort);
    auto client = take(baseUrl, options);
    // A kept client's limits are set when it is made: each call's own here.
    answer = client->send(request, options);
    // A connection the host refused is not used again.
    if (answer && answer->status != 401) giveBack(std::move(client));
  } else {
    answer = http::outboundSend("http://" + hostIp + ":" + std::to_string(station_.hostApiPort),
                                request, options);
  }
  if (!answer) {
    if (answer.error().kind == http::OutboundFailureKind::kRefused)
      return fail(notPairedMessage(hostIp, "the host refused this station's key"),
                  ErrorCode::kNotPaired);
    return fail(std::move(answer.error().message));
  }
  if (answer->status == 401)
    return fail(notPairedMessage(hostIp, pairing && pairing->Taken
                                             ? "the host refused the call"
                                             : "this station holds no key of the host"),
                ErrorCode::kNotPaired);
  return std::move(*answer);
}

bool StationHostLink::reachable(const std::string& hostIp) const {
  return platform::IsWLANConnected(hostIp).value_or(false);
}

HostClaim StationHostLink::claim(const std::string& hostIp, std::string_view bib,
                                 std::string_view uuid, const PickUpMarks& marks) const {
  std::string query = "/api/distribute/claim?UUID=" + http::percentEncode(uuid) +
                      "&Bib=" + http::percentEncode(bib) +
                      "&Station=" + http::percentEncode(marks.Station);
  if (marks.Again) query += "&Again=1";
  auto answer = get(hostIp, query, kHostReplyBytes);
  if (!answer && answer.error().code == ErrorCode::kNotPaired)
    return {HostClaim::kNotPaired, {}, answer.error().message};
  if (!answer) return {HostClaim::kNotTold, {}, answer.error().message};
  if (answer->status != 200)
    return {HostClaim::kNotTold,
            {},
            "the host station answered with status " + std::to_string(answer->status)};
  auto json = nlohmann::json::parse(answer->body, nullptr, false);
  if (!json.is_object())
    return {HostClaim::kNotTold, {}, "the host station's answer is no JSON object"};
  if (json.value("Result", false) == true) return {HostClaim::kTaken, {}, {}};
  auto text = [&](const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (text("Outcome") == "alreadyPickedUp")
    return {HostClaim::kAlreadyPickedUp, {text("PickedUpBy"), text("PickedUpAt")}, {}};
  return {HostClaim::kNotTold, {}, "the host station did not take the pick-up: " + text("Err")};
}

Result<void> StationHostLink::release(const std::string& hostIp, std::string_view uuid) const {
  auto answer = TF_TRY(
      get(hostIp, "/api/distribute/release?UUID=" + http::percentEncode(uuid), kHostReplyBytes));
  if (answer.status != 200)
    return fail("the host station answered with status " + std::to_string(answer.status));
  return {};
}

Result<void> hostTookMerge(const std::string& hostIp, const Result<http::OutboundAnswer>& answer) {
  if (!answer) return std::unexpected(answer.error());
  if (answer->status != 200)
    return fail("the host station " + hostIp + " refused the records with status " +
                std::to_string(answer->status) + ": " + answer->body.substr(0, 500));
  auto json = nlohmann::json::parse(answer->body, nullptr, false);
  if (!json.is_object() || json.value("Result", false) != true) {
    std::string why = json.is_object() && json.contains("Err") && json["Err"].is_string()
                          ? json["Err"].get<std::string>()
                          : answer->body.substr(0, 500);
    return fail("the host station " + hostIp + " did not take the records: " + why);
  }
  return {};
}

bool namesThisStation(const StationConfig& station, const std::string& hostIp) {
  if (hostIp == "127.0.0.1") return true;
  // A different port means a different server, even on this PC: with hostApiPort 8810 and apiPort
  // 8809, "localhost" is not this station.
  if (station.hostApiPort != station.apiPort) return false;
  if (hostIp.starts_with("127.") || hostIp == "localhost" || hostIp == "0.0.0.0") return true;
  auto own = platform::listIPv4Addresses(false);
  // An interface list that cannot be read counts as no match.
  if (!own) return false;
  for (const auto& address : *own)
    if (address.address == hostIp) return true;
  return false;
}

}  // namespace tf::desk
