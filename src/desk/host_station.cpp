#include "desk/host_station.h"

#include <nlohmann/json.hpp>

#include "platform/network.h"

namespace tf::desk {

namespace {

std::string baseOf(const StationConfig& station, const std::string& hostIp) {
  return "http://" + hostIp + ":" + std::to_string(station.hostApiPort);
}

}  // namespace

http::OutboundOptions hostCallOptions(const StationConfig& station) {
  http::OutboundOptions options;
  options.connectTimeout = station.connectTimeout;
  options.requestTimeout = station.requestTimeout;
  options.totalTimeout = station.callTimeout;
  return options;
}

namespace {

Result<http::OutboundAnswer> callHost(const StationConfig& station, const std::string& hostIp,
                                      const http::OutboundRequest& request,
                                      size_t maxAnswerBytes) {
  http::OutboundOptions options = hostCallOptions(station);
  options.maxBodyBytes = maxAnswerBytes;
  auto answer = http::outboundSend(baseOf(station, hostIp), request, options);
  if (!answer) return fail(std::move(answer.error().message));
  return std::move(*answer);
}

}  // namespace

Result<http::OutboundAnswer> hostGet(const StationConfig& station, const std::string& hostIp,
                                     const std::string& pathAndQuery, size_t maxAnswerBytes) {
  return callHost(station, hostIp, {"GET", pathAndQuery, {}, {}}, maxAnswerBytes);
}

Result<http::OutboundAnswer> hostGet(const StationConfig& station, const std::string& hostIp,
                                     const std::string& pathAndQuery, size_t maxAnswerBytes,
                                     std::function<bool(int, std::string_view)> onBody) {
  return callHost(station, hostIp, {"GET", pathAndQuery, {}, {}, std::move(onBody)},
                  maxAnswerBytes);
}

Result<http::OutboundAnswer> hostPostJson(const StationConfig& station, const std::string& hostIp,
                                          const std::string& path, const std::string& body,
                                          size_t maxAnswerBytes) {
  return callHost(station, hostIp, {"POST", path, body, "application/json"}, maxAnswerBytes);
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
  if (station.hostApiPort != station.apiPort) return false;
  if (hostIp.starts_with("127.") || hostIp == "localhost" || hostIp == "0.0.0.0") return true;
  auto own = platform::listIPv4Addresses(false);
  if (!own) return false;
  for (const auto& address : *own)
    if (address.address == hostIp) return true;
  return false;
}

}  // namespace tf::desk
