#include "desk/desk_peers.h"

#include <nlohmann/json.hpp>

#include "desk/host_station.h"
#include "desk/ticket_printer.h"
#include "platform/network.h"

namespace tf::desk {

Result<void> ProgramTicketPrinter::print(std::string_view bib) const {
  return printTicket(station_, bib);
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
  auto answer = hostGet(station_, hostIp, query, kHostReplyBytes);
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
  auto answer =
      TF_TRY(hostGet(station_, hostIp, "/api/distribute/release?UUID=" + http::percentEncode(uuid),
                     kHostReplyBytes));
  if (answer.status != 200)
    return fail("the host station answered with status " + std::to_string(answer.status));
  return {};
}

Result<http::OutboundAnswer> StationHostLink::get(const std::string& hostIp,
                                                  const std::string& pathAndQuery,
                                                  size_t maxAnswerBytes) const {
  return hostGet(station_, hostIp, pathAndQuery, maxAnswerBytes);
}

Result<http::OutboundAnswer> StationHostLink::postJson(const std::string& hostIp,
                                                       const std::string& path,
                                                       const std::string& body,
                                                       size_t maxAnswerBytes) const {
  return hostPostJson(station_, hostIp, path, body, maxAnswerBytes);
}

}  // namespace tf::desk
