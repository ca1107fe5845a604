#include "desk/desk_peers.h"

#include <nlohmann/json.hpp>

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
  auto answer = calls_.get(hostIp, query, kHostReplyBytes);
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
  auto answer = TF_TRY(calls_.get(
      hostIp, "/api/distribute/release?UUID=" + http::percentEncode(uuid), kHostReplyBytes));
  if (answer.status != 200)
    return fail("the host station answered with status " + std::to_string(answer.status));
  return {};
}

Result<http::OutboundAnswer> StationHostLink::get(const std::string& hostIp,
                                                  const std::string& pathAndQuery,
                                                  size_t maxAnswerBytes) const {
  return calls_.get(hostIp, pathAndQuery, maxAnswerBytes);
}

Result<http::OutboundAnswer> HostLink::getStreamed(
    const std::string& hostIp, const std::string& pathAndQuery, size_t maxAnswerBytes,
    const std::function<bool(int, std::string_view)>& onBody) const {
  auto answer = TF_TRY(get(hostIp, pathAndQuery, maxAnswerBytes));
  if (!onBody(answer.status, answer.body)) return fail("the answer's receiver refused it");
  answer.body.clear();
  return answer;
}

Result<http::OutboundAnswer> StationHostLink::getStreamed(
    const std::string& hostIp, const std::string& pathAndQuery, size_t maxAnswerBytes,
    const std::function<bool(int, std::string_view)>& onBody) const {
  return calls_.send(hostIp, {"GET", pathAndQuery, {}, {}, onBody}, maxAnswerBytes);
}

Result<http::OutboundAnswer> StationHostLink::postJson(const std::string& hostIp,
                                                       const std::string& path,
                                                       const std::string& body,
                                                       size_t maxAnswerBytes) const {
  return calls_.postJson(hostIp, path, body, maxAnswerBytes);
}

}  // namespace tf::desk
